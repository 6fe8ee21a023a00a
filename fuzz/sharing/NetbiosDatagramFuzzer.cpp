// Feeds arbitrary bytes to the NetBIOS name service as one datagram on either port and to its two
// readers, and checks that what they read came from inside the datagram.
#include "app/sharing/netbios/Nbns.h"
#include "app/sharing/netbios/NbnsPackets.h"
#include "fuzz/FuzzCheck.h"
#include "kit/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto quiet = kit::setLogSink([](kit::LogLevel, std::string_view) {});
    static Nbns* service = [] {
        SharingSettings settings;
        settings.bindAddress = "127.0.0.1";
        settings.netbiosNamePort = 0;
        settings.netbiosDatagramPort = 0;
        settings.deviceName = "Fuzz";
        static Nbns nbns(settings, "WORKGROUP", kit::net::SocketLoop::main());
        nbns.start();
        return &nbns;
    }();
    const std::vector<std::uint8_t> datagram(data, data + size);
    if (const auto query = nbns_packets::readNameQuery(datagram))
        fuzz::require(size >= 50 && query->question.name.size() <= 15);
    if (const auto status = nbns_packets::readNodeStatus(datagram))
        fuzz::require(size >= 57 + 16 && status->firstName.size() <= 15);
    service->setIPtoName("127.0.0.1");
    service->udpSocketDidReceiveData(datagram, { "127.0.0.1", 137 });
    return 0;
}
