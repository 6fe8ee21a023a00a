#pragma once

#include <string>

// What the NetBIOS name service tells the sharing controller: the NetBIOS name a computer gave for
// itself when asked by its address.
// Thread: the name service's loop.
class NbnsDelegate {
public:
    virtual ~NbnsDelegate() = default;
    virtual void nameResolved(const std::string& ip, const std::string& name) = 0;
};
