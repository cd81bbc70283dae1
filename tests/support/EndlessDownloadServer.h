#pragma once

// A download that never ends, for tests of what a program does while a call waits: an HTTP
// server on the loopback address whose every answer is a large file that comes a byte at a time
// (fast enough that no stall limit ends it), so a client waits on it as long as the test wants;
// it counts the downloads it began and those that the client ended. It is ended when the object
// goes.
//
// Threads: the test's thread calls it; the server answers on threads of its own.

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvtest
{

class EndlessDownloadServer
{
public:
    EndlessDownloadServer() = default;

    ~EndlessDownloadServer()
    {
        stopping = true;
        if (acceptor.joinable())
            acceptor.join();

        const std::lock_guard<std::mutex> lock (connectionsLock);
        for (auto& connection : connections)
            connection.join();

        if (listener >= 0)
            ::close (listener);
    }

    /** Listens on a free loopback port; false when it cannot. */
    bool start()
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);

        if (listener < 0 || ::bind (listener, (sockaddr*) &address, length) != 0 || ::listen (listener, 8) != 0
            || ::getsockname (listener, (sockaddr*) &address, &length) != 0)
            return false;

        port = ntohs (address.sin_port);
        acceptor = std::thread ([this] { acceptConnections(); });
        return true;
    }

    /** The address of a download from this server. */
    juce::String url (const juce::String& name) const { return "http://127.0.0.1:" + juce::String (port) + "/" + name; }

    /** Downloads that began (their request arrived), and those whose client has gone. */
    int downloadsBegun() const noexcept { return begun.load(); }
    int downloadsEnded() const noexcept { return ended.load(); }

private:
    /** Waits at most timeoutMs for `socket` to be readable (or closed). */
    static bool readable (int socket, int timeoutMs)
    {
        pollfd p { socket, POLLIN, 0 };
        return ::poll (&p, 1, timeoutMs) > 0;
    }

    void acceptConnections()
    {
        while (! stopping)
        {
            if (! readable (listener, 50))
                continue;

            const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;

            const std::lock_guard<std::mutex> lock (connectionsLock);
            connections.emplace_back ([this, client] { serve (client); ::close (client); });
        }
    }

    void serve (int client)
    {
        // The request: everything up to its empty line.
        juce::String request;
        char buffer[4096];
        while (! stopping && ! request.contains ("\r\n\r\n"))
        {
            if (! readable (client, 50))
                continue;

            const auto n = ::recv (client, buffer, sizeof (buffer), 0);
            if (n <= 0)
                return;
            request += juce::String (buffer, (size_t) n);
        }

        ++begun;
        const char* head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000000000\r\n\r\n";
        bool going = ::send (client, head, std::strlen (head), MSG_NOSIGNAL) > 0;

        // A byte every 100 ms until the client goes (its end reads empty, or a send fails).
        while (going && ! stopping)
        {
            if (readable (client, 100))
                going = ::recv (client, buffer, sizeof (buffer), 0) > 0;
            going = going && ::send (client, "x", 1, MSG_NOSIGNAL) == 1;
        }

        if (! going)
            ++ended;
    }

    int listener = -1, port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> begun { 0 }, ended { 0 };
    std::thread acceptor;
    std::mutex connectionsLock;
    std::vector<std::thread> connections;
};

} // namespace qvtest
