#pragma once

#include <string>

// Which file server asks.
enum class SharingServer { afp, smb };

// The answer to a computer that connects: let it in, hold it until the user has answered, or close
// it now.
enum class Consent { allow, hold, deny };

// What the file servers ask of the sharing controller: whether a computer may come in, and the
// activity signals that keep the device awake.
// Thread: any; each server asks from its own thread.
class MRFSServerDelegate {
public:
    virtual ~MRFSServerDelegate() = default;
    virtual Consent canConnectToIp(const std::string& ip, const std::string& deviceName, SharingServer server) = 0;
    virtual void messageReceived(const std::string& server) = 0;
    virtual void tickleReceived(const std::string& server) = 0;
    // The computer at `ip` closed a connection that waited for the user's answer, on the server's
    // thread. It may still wait on others, of either server.
    virtual void heldConnectionClosed(const std::string& ip) { (void)ip; }
    // A computer connected: its NetBIOS name is wanted for the consent question.
    virtual void resolveIPToName(const std::string& ip) { (void)ip; }
    // Whether the user already let this address in; asking changes nothing and asks no one.
    virtual bool isAllowedIp(const std::string& ip)
    {
        (void)ip;
        return false;
    }
};
