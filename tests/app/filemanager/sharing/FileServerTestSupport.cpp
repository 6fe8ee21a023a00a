/*
 * Creates the volume folder, then starts a file server over it on the loopback address.
 */
#include "tests/app/filemanager/sharing/FileServerTestSupport.h"

namespace test {

SharingFixture::SharingFixture(const std::string& volumeContent)
{
    std::filesystem::create_directories(volume);
    SharingSettings settings;
    // Port 0 lets the system pick a free port, so tests ask the running server which one it got.
    settings.smbPort = 0;
    settings.netbiosNamePort = 0;
    settings.netbiosDatagramPort = 0;
    settings.bindAddress = "127.0.0.1";
    server = std::make_unique<FileServer>(delegate, mapText(volumeContent), settings, dnsSd);
    server->startServer();
}

std::string SharingFixture::mapText(const std::string& content) const
{
    return "<XML><Volume key=\"1\" volumeName=\"Quillon\" fullPath=\"" + volume.string()
        + "\" useXmlForFileStrucure=\"YES\">" + content + "</Volume></XML>";
}

} // namespace test
