#pragma once

// An object shared by every drawing object of its kind that outlives the objects that made it (an
// editing panel, the loupe's masks, the canvas itself): it lets go of its shared resources when the
// registry it was registered in is flushed, as the canvas goes away.
// Thread: that of the registry's flush (main for editing panels, the draw thread for GL objects).
class MainEditingStaticObjectContainerProtocol {
public:
    virtual ~MainEditingStaticObjectContainerProtocol() = default;
    virtual void releaseStaticObjects() = 0;
};
