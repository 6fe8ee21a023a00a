/*
 * Serves a Unix socket on the main run loop and turns each line received into an action on a
 * simulated laser meter. `create` opens the socket, adds the meter and starts the `Listener`,
 * which accepts clients and gives each a `Session`; the session passes its lines to `perform` and
 * writes back the replies. Pending handlers can outlive the control, so listener and sessions
 * reach it through plain pointers that the destructor clears by way of `close`. Handlers that run
 * afterwards see null and stop.
 */
#include "kit/devices/LaserMeterControl.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/net/CloseOnExec.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <cmath>
#include <filesystem>
#include <istream>
#include <sstream>

namespace kit {

namespace {

    using Protocol = boost::asio::local::stream_protocol;
    // The limit includes the line break. When the buffer is full and holds no line break, the read
    // fails and the session ends.
    constexpr std::size_t kLongestLine = 256;

    // One connected client: reads a line, answers it, reads the next, until it hangs up.
    class Session final : public std::enable_shared_from_this<Session> {
    public:
        Session(Protocol::socket socket, LaserMeterControl& control)
            : socket(std::move(socket))
            , buffer(kLongestLine)
            , control(&control)
        {
        }
        void start() { readLine(); }
        void detach() { control = nullptr; }

    private:
        // The pending operation's handler holds the session, which is what keeps it alive;
        // returning without starting another operation lets it go and closes its socket. `getline`
        // takes one line out of the buffer and leaves any bytes read beyond it, so two commands
        // sent together are answered one after the other.
        void readLine()
        {
            boost::asio::async_read_until(
                socket, buffer, '\n', [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                    if (error || !self->control)
                        return;
                    std::istream input(&self->buffer);
                    std::string line;
                    std::getline(input, line);
                    self->reply = self->control->perform(line) + "\n";
                    boost::asio::async_write(self->socket, boost::asio::buffer(self->reply),
                        [self](const boost::system::error_code& written, std::size_t) {
                            if (!written)
                                self->readLine();
                        });
                });
        }

        Protocol::socket socket;
        boost::asio::streambuf buffer;
        // A member because the write uses it after the handler has returned. The next read starts
        // only once the write is done, so a reply is not overwritten while it is being sent.
        std::string reply;
        LaserMeterControl* control;
    };

    // The whole word must be a finite number: "2.5" is taken, while "2.5m", "nan" and a missing
    // word give no value.
    std::optional<double> numberArgument(std::istringstream& words)
    {
        std::string text;
        if (!(words >> text))
            return std::nullopt;
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

} // namespace

struct LaserMeterControl::Listener : std::enable_shared_from_this<LaserMeterControl::Listener> {
    Listener(Protocol::acceptor acceptor, LaserMeterControl& control)
        : acceptor(std::move(acceptor))
        , control(&control)
    {
    }
    // Waits until a client is there and then accepts through `acceptCloseOnExec`. Each wait serves
    // one client, so the handler must call `acceptNext` again to go on.
    void acceptNext()
    {
        acceptor.async_wait(
            Protocol::acceptor::wait_read, [weak = weak_from_this()](const boost::system::error_code& failed) {
                const auto self = weak.lock();
                if (failed || !self || !self->control)
                    return;
                Protocol::socket socket(self->acceptor.get_executor());
                boost::system::error_code error;
                net::acceptCloseOnExec(self->acceptor, socket, error);
                if (!error) {
                    auto session = std::make_shared<Session>(std::move(socket), *self->control);
                    // Held weakly: a session lives by its own pending operations, and the list
                    // only lets `close` find those still open.
                    self->sessions.push_back(session);
                    session->start();
                }
                // An error that `acceptMayGoOn` lets pass costs only this one client; any other
                // ends the accepting, while open sessions go on.
                if (!net::acceptMayGoOn(error)) {
                    logWarning("laser meter control: no longer accepting: " + error.message());
                    return;
                }
                self->acceptNext();
            });
    }
    // The control is going: sessions and acceptor stop touching it.
    void close()
    {
        control = nullptr;
        for (const auto& weak : sessions)
            if (auto session = weak.lock())
                session->detach();
        boost::system::error_code ignored;
        (void)acceptor.close(ignored);
    }

    Protocol::acceptor acceptor;
    LaserMeterControl* control;
    std::vector<std::weak_ptr<Session>> sessions;
};

Expected<std::unique_ptr<LaserMeterControl>> LaserMeterControl::create(std::string path)
{
    std::error_code removed;
    // Binding fails on a path that already exists. The result of the removal is ignored, since a
    // real obstacle shows up as the bind error.
    std::filesystem::remove(path, removed);
    boost::system::error_code error;
    Protocol::acceptor acceptor(RunLoop::main().ioContext());
    net::openCloseOnExec(acceptor, Protocol(), error);
    if (!error)
        (void)acceptor.bind(Protocol::endpoint(path), error);
    if (!error)
        (void)acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error)
        return fail("kit.laser-meter", 1, "cannot listen at " + path + ": " + error.message());
    // The meter is added only once the socket listens, so a failed `create` leaves no peripheral
    // behind.
    auto meter = BluetoothSimulation::addPeripheral(SimulatedLaserMeter::spec(kMeterIdentifier, kMeterName));
    auto control = std::make_unique<LaserMeterControl>(std::move(path), std::move(meter));
    // The listener needs the finished control's address. That address stays the same when the
    // `unique_ptr` is handed to the caller.
    control->listener = std::make_shared<Listener>(std::move(acceptor), *control);
    control->listener->acceptNext();
    return control;
}

LaserMeterControl::LaserMeterControl(std::string path, std::shared_ptr<SimulatedPeripheral> meter)
    : socketPath(std::move(path))
    , device(std::move(meter))
{
}

// The listener is cut off first, so no later handler reaches a control that is gone. Closing a
// Unix socket leaves its file behind, hence the removal.
LaserMeterControl::~LaserMeterControl()
{
    if (listener)
        listener->close();
    std::error_code removed;
    std::filesystem::remove(socketPath, removed);
    BluetoothSimulation::removePeripheral(device);
}

std::string LaserMeterControl::perform(std::string_view line)
{
    std::istringstream words { std::string(line) };
    std::string command;
    words >> command;
    // True, meaning the measurement was sent, becomes "ok"; false becomes the explanation.
    const auto notLinked = [](bool sent) {
        return sent ? std::string("ok") : std::string("not sent: no application is linked to the meter");
    };
    if (command == "bluetooth") {
        std::string state;
        words >> state;
        if (state != "on" && state != "off")
            return "error: bluetooth on or bluetooth off";
        BluetoothSimulation::setPoweredOn(state == "on");
        return "ok";
    }
    if (command == "drop") {
        device->dropLink();
        return "ok";
    }
    // Read before the command is checked, but a missing number matters only to the four
    // measurements. An empty line falls through to the unknown-command reply.
    const auto value = numberArgument(words);
    if (command == "distance" || command == "area" || command == "volume" || command == "angle") {
        if (!value)
            return "error: " + command + " needs a number";
        logDebug(format("laser meter: %@ %@", command, *value));
        if (command == "distance")
            return notLinked(SimulatedLaserMeter::measureDistance(*device, float(*value)));
        if (command == "area")
            return notLinked(SimulatedLaserMeter::measureArea(*device, float(*value)));
        if (command == "volume")
            return notLinked(SimulatedLaserMeter::measureVolume(*device, float(*value)));
        return notLinked(SimulatedLaserMeter::measureInclination(*device, float(*value)));
    }
    return "error: unknown command; try distance M, area M2, volume M3, angle R, drop, bluetooth on|off";
}

} // namespace kit
