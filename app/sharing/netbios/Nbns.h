#pragma once

#include "app/foundation/InterfaceAddresses.h"
#include "app/sharing/connections/SharingSettings.h"
#include "app/sharing/netbios/NbnsDelegate.h"
#include "app/sharing/netbios/NetbiosName.h"
#include "kit/net/Endpoint.h"
#include "kit/net/SocketLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::net {
class UdpSocket;
}

// The NetBIOS name service: registers the device's name and the workgroup by broadcast, announces
// the device to the workgroup's browsers, answers name queries for the device's name, and asks a
// computer for its NetBIOS name (node status) on the controller's behalf. Only a node-status reply
// from the asked address carrying that query's identifier is believed. Nothing it scheduled runs
// after `stop`. It speaks on the machine's IPv4 interfaces as listed at start (only the one holding
// the bound address when bound to one): broadcasts go to each interface's network with that
// interface's address, and a query is answered with the address on the asker's network.
// Thread: its loop, given at construction, which carries its sockets and timers; the owner makes
// it on any thread and destroys it on that loop, or anywhere once the loop has ended.
class Nbns final {
public:
    // `workgroup` is the text the user set; it is made a valid NetBIOS name here.
    Nbns(SharingSettings settings, std::string workgroup, kit::net::SocketLoop loop);
    ~Nbns();
    Nbns(const Nbns&) = delete;
    Nbns& operator=(const Nbns&) = delete;

    // The delegate outlives this service or is cleared first.
    void setFSDelegate(NbnsDelegate* delegate) { fsDelegate = delegate; }
    // Binds the name port (failure: stays stopped), then the datagram port (failure: answers but
    // announces nothing).
    void start();
    void stop();
    bool running() const { return isRunning; }
    // The bound ports, 0 when not bound.
    std::uint16_t namePort() const;
    std::uint16_t datagramPort() const;
    const std::string& deviceName() const { return device; }
    const std::string& workgroupName() const { return workgroup; }

    // Sends a node status request to `ip`; its answer names the computer to the delegate.
    void setIPtoName(const std::string& ip);

    void udpSocketDidReceiveData(const std::vector<std::uint8_t>& data, const kit::net::Endpoint& fromAddress);

private:
    void announcementSequence();
    void registerNames();
    void announcementPair();
    void schedule(double delay, void (Nbns::*work)());
    void repeatAnnouncement();
    // Broadcasts on every served interface the datagram made for its address.
    void broadcastEach(kit::net::UdpSocket* socket, std::uint16_t port,
        const std::function<std::vector<std::uint8_t>(const std::string& ownAddress)>& datagram);
    void answerQuery(const std::vector<std::uint8_t>& data, const kit::net::Endpoint& fromAddress);
    void creditNodeStatus(const std::vector<std::uint8_t>& data, const kit::net::Endpoint& fromAddress);

    SharingSettings settings;
    kit::net::SocketLoop loop;
    NetbiosNameEncoder dictEncodedLE16;
    std::string device;
    std::string workgroup;
    // An IPv4 interface the service speaks on, with the broadcast address of its network.
    struct ServedInterface {
        InterfaceAddress address;
        std::string broadcast;
    };
    // The interface on the asking computer's network; the first when none is.
    const ServedInterface* interfaceFacing(const std::string& peer) const;

    std::vector<ServedInterface> interfaces; // at start
    NbnsDelegate* fsDelegate = nullptr;
    std::shared_ptr<kit::net::UdpSocket> socketUDP;
    std::shared_ptr<kit::net::UdpSocket> socketUDP2;
    std::vector<kit::net::SocketLoop::TimerId> scheduled; // every pending announcement, the 720 s one included
    std::map<std::uint16_t, std::string> pendingQueries; // node status: transaction ID → asked address
    std::uint16_t nextQueryId;
    bool isRunning = false;
};
