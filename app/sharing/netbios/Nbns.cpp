/*
 * Runs a NetBIOS name service over two UDP sockets that share one receive callback. Starting it
 * opens the name socket, lists the interfaces, opens the datagram socket, then sends a burst of
 * registrations and announcements and leaves later ones to timers. Incoming datagrams are sorted
 * by their flag bytes: queries for the device's name are answered at once, while node status
 * replies must match an entry setIPtoName left in pendingQueries before the delegate hears of
 * them. The callback and the timers hold a bare pointer to the service, so stop must run before it
 * goes away, which the destructor sees to.
 */
#include "app/sharing/netbios/Nbns.h"

#include "app/sharing/netbios/NbnsPackets.h"
#include "kit/foundation/Log.h"
#include "kit/net/UdpSocket.h"

#include <arpa/inet.h>

namespace {

constexpr double kAnnouncementPeriod = 720;
constexpr int kAnswerRepeats = 4;
constexpr std::size_t kMostPendingQueries = 64;

// The interface's broadcast address: its address with every host bit set.
std::string broadcastAddress(const InterfaceAddress& address)
{
    in_addr host {};
    in_addr mask {};
    if (inet_pton(AF_INET, address.address.c_str(), &host) != 1
        || inet_pton(AF_INET, address.netmask.c_str(), &mask) != 1)
        return {};
    in_addr broadcast {};
    broadcast.s_addr = host.s_addr | ~mask.s_addr;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &broadcast, text, sizeof text);
    return text;
}

bool sameNetwork(const InterfaceAddress& address, const std::string& peer)
{
    in_addr host {};
    in_addr mask {};
    in_addr other {};
    return inet_pton(AF_INET, address.address.c_str(), &host) == 1
        && inet_pton(AF_INET, address.netmask.c_str(), &mask) == 1 && inet_pton(AF_INET, peer.c_str(), &other) == 1
        && (host.s_addr & mask.s_addr) == (other.s_addr & mask.s_addr);
}

// Changes ASCII letters only, so the result does not depend on the process's locale.
std::string upperCased(std::string text)
{
    for (char& c : text)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

} // namespace

// The device name is read through this->settings because the parameter of the same name has been
// moved from by then. This relies on the declaration order of the members: settings before device,
// and the encoder before workgroup.
Nbns::Nbns(SharingSettings settings, std::string workgroupText, kit::net::SocketLoop loop)
    : settings(std::move(settings))
    , loop(loop)
    , device(currDeviceNameEdited(this->settings.deviceName))
    , workgroup(dictEncodedLE16.workgroupName(workgroupText))
    , nextQueryId(nbns_packets::kFirstNodeStatusId)
{
}

Nbns::~Nbns()
{
    stop();
}

void Nbns::start()
{
    if (isRunning)
        return;
    auto receive = [this](std::vector<std::uint8_t> data, const kit::net::Endpoint& from) {
        udpSocketDidReceiveData(data, from);
    };
    auto nameSocket = kit::net::UdpSocket::create(loop, settings.bindAddress, settings.netbiosNamePort, receive);
    if (!nameSocket) {
        kit::logError("NetBIOS name service not started: " + nameSocket.error().message);
        return;
    }
    socketUDP = *nameSocket;
    // Set before the datagram port is tried, so the service counts as running and answers queries
    // even when that second bind fails.
    isRunning = true;
    // Every IPv4 interface of the machine, or the one holding the address the sockets are bound to.
    interfaces.clear();
    // If the interfaces cannot be listed the list stays empty: the sockets still open, but nothing
    // is broadcast and no query gets an answer.
    for (const auto& address : InterfaceAddresses::list().value_or(std::vector<InterfaceAddress> {})) {
        auto broadcast = broadcastAddress(address);
        if (!broadcast.empty() && (settings.bindAddress == "0.0.0.0" || settings.bindAddress == address.address))
            interfaces.push_back({ address, std::move(broadcast) });
    }
    auto datagramSocket
        = kit::net::UdpSocket::create(loop, settings.bindAddress, settings.netbiosDatagramPort, receive);
    if (!datagramSocket) {
        kit::logError("NetBIOS datagram port not bound, nothing announced: " + datagramSocket.error().message);
        // Returning here also skips the name registrations and every timer, although registrations
        // go out through the name socket.
        return;
    }
    socketUDP2 = *datagramSocket;
    broadcastEach(socketUDP2.get(), settings.netbiosDatagramPort, [this](const std::string& ownAddress) {
        return nbns_packets::hostAnnouncement(
            dictEncodedLE16, device, workgroup, ownAddress, settings.netbiosDatagramPort);
    });
    announcementSequence();
}

void Nbns::stop()
{
    // Timers are cancelled by the identifiers kept in scheduled; one left behind would call into
    // this object later. Calling stop twice is harmless, since each step works on an already empty
    // state.
    isRunning = false;
    for (const auto timer : scheduled)
        loop.cancel(timer);
    scheduled.clear();
    pendingQueries.clear();
    socketUDP.reset();
    socketUDP2.reset();
}

std::uint16_t Nbns::namePort() const
{
    return socketUDP ? socketUDP->port() : 0;
}

std::uint16_t Nbns::datagramPort() const
{
    return socketUDP2 ? socketUDP2->port() : 0;
}

// Sends four rounds of registrations and four announcement pairs at once, then single pairs after
// 60, 120, 240 and 480 seconds. The delays all count from now, so the first repeating pair comes
// at 720 seconds and the next at about 1440.
void Nbns::announcementSequence()
{
    registerNames();
    for (int round = 0; round < 3; ++round) {
        announcementPair();
        registerNames();
    }
    announcementPair();
    for (const double delay : { 60.0, 120.0, 240.0, 480.0 })
        schedule(delay, &Nbns::announcementPair);
    schedule(kAnnouncementPeriod, &Nbns::repeatAnnouncement);
}

void Nbns::schedule(double delay, void (Nbns::*work)())
{
    // The callback must know its own timer identifier, which exists only once loop.schedule has
    // returned; the shared cell is filled then and read when the timer fires.
    const auto timer = std::make_shared<kit::net::SocketLoop::TimerId>();
    *timer = loop.schedule(delay, [this, work, timer] {
        // The fired timer is forgotten before its work runs, because repeatAnnouncement adds a new
        // entry to the same list.
        std::erase(scheduled, *timer);
        (this->*work)();
    });
    scheduled.push_back(*timer);
}

void Nbns::repeatAnnouncement()
{
    announcementPair();
    schedule(kAnnouncementPeriod, &Nbns::repeatAnnouncement);
}

void Nbns::registerNames()
{
    using namespace nbns_packets;
    struct Registration {
        std::uint16_t id;
        const std::string& name;
        std::uint8_t suffix;
        bool group;
    };
    for (const Registration& name : { Registration { kDeviceRegistration20, device, 0x20, false },
             Registration { kDeviceRegistration03, device, 0x03, false },
             Registration { kDeviceRegistration00, device, 0x00, false },
             Registration { kWorkgroupRegistration00, workgroup, 0x00, true },
             Registration { kWorkgroupRegistration1E, workgroup, 0x1E, true } })
        broadcastEach(socketUDP.get(), settings.netbiosNamePort, [&](const std::string& ownAddress) {
            // The datagram is built anew for each interface, since it carries that interface's own
            // address.
            return registration(dictEncodedLE16, name.id, name.name, name.suffix, name.group, ownAddress);
        });
}

void Nbns::announcementPair()
{
    broadcastEach(socketUDP.get(), settings.netbiosNamePort,
        [this](const std::string&) { return nbns_packets::browserQuery(dictEncodedLE16, workgroup); });
    broadcastEach(socketUDP2.get(), settings.netbiosDatagramPort, [this](const std::string& ownAddress) {
        return nbns_packets::hostAnnouncement(
            dictEncodedLE16, device, workgroup, ownAddress, settings.netbiosDatagramPort);
    });
}

void Nbns::broadcastEach(kit::net::UdpSocket* socket, std::uint16_t port,
    const std::function<std::vector<std::uint8_t>(const std::string& ownAddress)>& datagram)
{
    if (!socket)
        return;
    for (const auto& served : interfaces) // a lost broadcast is made good by the next round
        (void)socket->send(datagram(served.address.address), { served.broadcast, port });
}

const Nbns::ServedInterface* Nbns::interfaceFacing(const std::string& peer) const
{
    for (const auto& served : interfaces) {
        if (sameNetwork(served.address, peer))
            return &served;
    }
    return interfaces.empty() ? nullptr : &interfaces.front();
}

void Nbns::setIPtoName(const std::string& ip)
{
    if (!socketUDP)
        return;
    // The map is ordered by identifier, so the first entry is the oldest query until the 16-bit
    // counter wraps. Dropping it keeps at most 64 waiting; a late reply to the dropped query is
    // then ignored.
    if (pendingQueries.size() >= kMostPendingQueries)
        pendingQueries.erase(pendingQueries.begin());
    const std::uint16_t id = nextQueryId++;
    pendingQueries[id] = ip;
    (void)socketUDP->send(nbns_packets::nodeStatusRequest(id), { ip, settings.netbiosNamePort });
}

void Nbns::udpSocketDidReceiveData(const std::vector<std::uint8_t>& data, const kit::net::Endpoint& fromAddress)
{
    if (!isRunning)
        return;
    // Bytes 2 and 3 are the flags, after the transaction identifier. Registrations start their
    // flags with 0x29 and match neither branch; a browser query of our own that loops back does
    // reach answerQuery, where its suffix 0x1D is turned away.
    if (data.size() >= 4 && data[2] == 0x84)
        creditNodeStatus(data, fromAddress);
    else if (data.size() >= 4 && data[2] == 0x01 && data[3] == 0x10)
        answerQuery(data, fromAddress);
}

void Nbns::answerQuery(const std::vector<std::uint8_t>& data, const kit::net::Endpoint& fromAddress)
{
    const auto query = nbns_packets::readNameQuery(data);
    const ServedInterface* served = interfaceFacing(fromAddress.address);
    if (!query || !served || upperCased(query->question.name) != device)
        return;
    // These are the three suffixes registerNames claims for the device; the workgroup's names are
    // not answered for.
    const std::uint8_t suffix = query->question.suffix;
    if (suffix != 0x20 && suffix != 0x00 && suffix != 0x03)
        return;
    const auto answer = nbns_packets::positiveResponse(
        dictEncodedLE16, query->transactionId, device, suffix, served->address.address);
    // UDP does not confirm delivery, so the same answer, with the query's own identifier, is sent
    // four times.
    for (int i = 0; i < kAnswerRepeats; ++i)
        (void)socketUDP->send(answer, fromAddress);
}

void Nbns::creditNodeStatus(const std::vector<std::uint8_t>& data, const kit::net::Endpoint& fromAddress)
{
    const auto status = nbns_packets::readNodeStatus(data);
    if (!status)
        return;
    const auto pending = pendingQueries.find(status->transactionId);
    // A reply from another address leaves the query pending, so the right computer can still
    // answer it.
    if (pending == pendingQueries.end() || pending->second != fromAddress.address)
        return;
    // The address is copied because erasing the entry destroys it. Erasing before the delegate
    // call means a second copy of the reply finds nothing and the name is reported once.
    const std::string ip = pending->second;
    pendingQueries.erase(pending);
    if (fsDelegate)
        fsDelegate->nameResolved(ip, status->firstName);
}
