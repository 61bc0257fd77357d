/*
 * Provides a minimal HTTP server on the loopback address for download tests, plus a helper that
 * clears proxy settings from the environment. The constructor binds to port 0 so the system picks
 * a free port, then starts one thread. That thread polls for connections every 20 ms and fully
 * answers each one before accepting the next. One mutex guards the request count, the last path
 * and the stop flag. One condition variable wakes both waitForRequest and any pause or stall in a
 * response, so the destructor's notify ends a stalled reply at once and the thread can be joined.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vornel::test
{
/** Keeps curl from sending local requests to a proxy named in the environment. */
struct NoProxy
{
    // Both spellings of each proxy variable are cleared, and no_proxy is set for the loopback
    // address. The process environment stays changed afterwards, since nothing restores it.
    NoProxy()
    {
        for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            ::unsetenv (name);

        ::setenv ("no_proxy", "127.0.0.1", 1);
    }
};

/** A one-connection-at-a-time HTTP/1.1 server on 127.0.0.1 (a free port), for download tests.
    It answers every request with the configured response; the "stall" and "trickle" behaviours
    play a slow or silent server. Stops (and ends any stall) when destroyed. */
class LocalHttpServer
{
public:
    // Each behaviour picks how the response is sent after the headers, in handle.
    enum class Behaviour
    {
        complete,          ///< headers and the whole body at once
        stallAfterHeaders, ///< headers announcing the body, then silence
        trickle,           ///< the body in small pieces with pauses between them
        endlessTrickle     ///< headers announcing a large body, then small pieces until stopped
    };

    struct Response
    {
        // pieceBytes and pause matter only for the two trickle behaviours.
        Response (int statusToSend,
                  std::string bodyToSend = {},
                  Behaviour behaviourToUse = Behaviour::complete,
                  size_t bytesPerPiece = 64,
                  std::chrono::milliseconds pauseBetweenPieces = std::chrono::milliseconds (50))
            : status (statusToSend), body (std::move (bodyToSend)), behaviour (behaviourToUse),
              pieceBytes (bytesPerPiece), pause (pauseBetweenPieces)
        {
        }

        int status = 200;
        std::string body;
        Behaviour behaviour = Behaviour::complete;
        size_t pieceBytes = 64;
        std::chrono::milliseconds pause { 50 };

        /** Runs on the server thread when a request arrived, before the response is sent. */
        std::function<void()> onRequest;
    };

    explicit LocalHttpServer (Response responseToSend)
        : response (std::move (responseToSend))
    {
        // SOCK_CLOEXEC keeps the listening socket out of any program started by exec.
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 asks the system for any free port. getsockname below reads the one it chose, and
        // ntohs turns it into host byte order.
        address.sin_port = 0;
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 8);

        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);

        thread = std::thread ([this] { serve(); });
    }

    // stopping is set under the lock before notify_all, so a wait in pauseOrStop cannot miss it.
    // serve sees it within one 20 ms poll, so join returns promptly.
    ~LocalHttpServer()
    {
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }

        condition.notify_all();
        thread.join();
        ::close (listener);
    }

    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

    int requestCount()
    {
        const std::lock_guard lock (mutex);
        return requests;
    }

    std::string lastPath()
    {
        const std::lock_guard lock (mutex);
        return path;
    }

    // The predicate checks the count, so a request that arrived before this call also returns true
    // at once. It returns false only if the limit passes with no request.
    bool waitForRequest (std::chrono::milliseconds limit)
    {
        std::unique_lock lock (mutex);
        return condition.wait_for (lock, limit, [this] { return requests > 0; });
    }

private:
    bool shouldStop()
    {
        const std::lock_guard lock (mutex);
        return stopping;
    }

    /** Sleeps for the pause or until the server stops; true when it stops. */
    bool pauseOrStop (std::chrono::milliseconds pause)
    {
        std::unique_lock lock (mutex);
        return condition.wait_for (lock, pause, [this] { return stopping; });
    }

    static bool sendAll (int fd, const std::string& bytes)
    {
        size_t sent = 0;

        while (sent < bytes.size())
        {
            // MSG_NOSIGNAL turns a send to a client that hung up into an error return instead of
            // SIGPIPE, which would end the test process. Partial sends are resumed from the
            // offset.
            const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

            if (n <= 0)
                return false;

            sent += static_cast<size_t> (n);
        }

        return true;
    }

    void serve()
    {
        while (! shouldStop())
        {
            pollfd waiting { listener, POLLIN, 0 };

            // The short timeout lets the loop recheck the stop flag about every 20 ms.
            if (::poll (&waiting, 1, 20) <= 0)
                continue;

            const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

            if (client < 0)
                continue;

            handle (client);
            ::close (client);
        }
    }

    void handle (int client)
    {
        std::string request;
        char buffer[2048];

        // Reading stops at the blank line that ends the headers, and any request body is ignored.
        // The stop check before each poll keeps a silent client from blocking shutdown. A closed
        // or failed connection is dropped without being counted.
        while (request.find ("\r\n\r\n") == std::string::npos)
        {
            pollfd readable { client, POLLIN, 0 };

            if (shouldStop())
                return;

            if (::poll (&readable, 1, 20) <= 0)
                continue;

            const auto n = ::recv (client, buffer, sizeof (buffer), 0);

            if (n <= 0)
                return;

            request.append (buffer, static_cast<size_t> (n));
        }

        {
            const std::lock_guard lock (mutex);
            ++requests;
            const auto firstSpace = request.find (' ');
            // Worked example: for "GET /feed.json HTTP/1.1" the first space is at 3 and the next
            // at 14, so substr (4, 10) gives "/feed.json".
            path = request.substr (firstSpace + 1, request.find (' ', firstSpace + 1) - firstSpace - 1);
        }

        // The notify comes after the lock is released, so waitForRequest can take the lock as it
        // wakes.
        condition.notify_all();

        // onRequest runs before any response bytes, so a test can act at the moment the request
        // arrives.
        if (response.onRequest)
            response.onRequest();

        const bool endless = response.behaviour == Behaviour::endlessTrickle;
        // The endless trickle announces 10,000,000 bytes so the client keeps expecting more body.
        // The other behaviours announce the body's real size.
        const auto announced = endless ? size_t { 10'000'000 } : response.body.size();
        const auto headers = "HTTP/1.1 " + std::to_string (response.status) + " Test\r\n"
                             + "Content-Type: application/json\r\n"
                             + "Content-Length: " + std::to_string (announced) + "\r\n"
                             + "Connection: close\r\n\r\n";

        if (! sendAll (client, headers))
            return;

        switch (response.behaviour)
        {
            case Behaviour::complete:
                sendAll (client, response.body);
                break;

            case Behaviour::stallAfterHeaders:
                // The connection is held silent for up to an hour, or until the server is
                // destroyed.
                pauseOrStop (std::chrono::hours (1));
                break;

            case Behaviour::trickle:
                // Worked example: a 150-byte body in 64-byte pieces is sent as 64, 64 and 22 bytes
                // with a pause after each. The loop ends early if a send fails or the server
                // stops.
                for (size_t offset = 0; offset < response.body.size(); offset += response.pieceBytes)
                    if (! sendAll (client, response.body.substr (offset, response.pieceBytes)) || pauseOrStop (response.pause))
                        return;
                break;

            case Behaviour::endlessTrickle:
                // Spaces go out one piece per pause until the client hangs up or the server stops.
                while (sendAll (client, std::string (response.pieceBytes, ' ')) && ! pauseOrStop (response.pause))
                {
                }
                break;
        }
    }

    Response response;
    int listener = -1;
    int port = 0;
    // mutex guards stopping, requests and path, which the server thread and the test thread both
    // touch. response is read only by the server thread after construction.
    std::mutex mutex;
    std::condition_variable condition;
    bool stopping = false;
    int requests = 0;
    std::string path;
    std::thread thread;
};
} // namespace vornel::test
