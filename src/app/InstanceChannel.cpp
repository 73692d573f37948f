#include "app/InstanceChannel.h"
#include "document/UserPath.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/file.h>

namespace
{
    constexpr size_t maxMessage = 64 * 1024;

    bool fillAddress (sockaddr_un& address, const juce::File& file)
    {
        const auto path = file.getFullPathName().toStdString();
        if (path.size() >= sizeof (address.sun_path))
            return false;
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    // The folder must be ours alone; anything else could let another user
    // feed us paths or squat on the socket. Only a real folder of ours is
    // tightened: a link planted in its place must not make us change the
    // mode of whatever it points to.
    bool privateFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toStdString();
        folder.getParentDirectory().createDirectory();
        if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
            return false;
        if ((info.st_mode & 077) != 0 && ::chmod (path.c_str(), 0700) != 0)
            return false;
        return true;
    }

    bool sendAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto n = ::send (fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
            {
                if (n < 0 && errno == EINTR)
                    continue;
                return false;
            }
            data += n;
            size -= (size_t) n;
        }
        return true;
    }

    bool waitReadable (int fd, int timeoutMs)
    {
        pollfd p { fd, POLLIN, 0 };
        return ::poll (&p, 1, timeoutMs) > 0;
    }

    int connectTo (const juce::File& file)
    {
        sockaddr_un address;
        if (! fillAddress (address, file))
            return -1;
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }

    bool peerIsUs (int fd)
    {
        ucred peer {};
        socklen_t size = sizeof (peer);
        return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof (peer)
               && peer.uid == ::getuid();
    }

    // Connects only to a socket our own instance could have made: without
    // XDG_RUNTIME_DIR the folder sits in /tmp under a name anyone can guess,
    // and another user who made it first would be handed our file paths and
    // could answer for a window that does not exist.
    int connectToOwnInstance (const juce::File& file)
    {
        if (! InstanceChannel::trustedSocket (file))
            return -1;
        const int fd = connectTo (file);
        if (fd >= 0 && ! peerIsUs (fd))
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }
}

bool InstanceChannel::trustedSocket (const juce::File& file)
{
    struct stat folderInfo {}, socketInfo {};
    const auto folderPath = file.getParentDirectory().getFullPathName().toStdString();
    const auto socketPath = file.getFullPathName().toStdString();
    return ::lstat (folderPath.c_str(), &folderInfo) == 0 && S_ISDIR (folderInfo.st_mode)
           && folderInfo.st_uid == ::getuid() && (folderInfo.st_mode & 077) == 0
           && ::lstat (socketPath.c_str(), &socketInfo) == 0 && S_ISSOCK (socketInfo.st_mode)
           && socketInfo.st_uid == ::getuid();
}

juce::File InstanceChannel::socketFile()
{
    auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    juce::File base = runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime)
                        ? juce::File (runtime)
                        : juce::File ("/tmp");
    return base.getChildFile ("vorla-chord-" + juce::String ((int) ::getuid())).getChildFile ("instance.sock");
}

juce::String InstanceChannel::resolveAgainst (const juce::String& commandLine, const juce::File& workingDirectory)
{
    const auto path = commandLine.trim().unquoted();
    if (path.isEmpty() || path.startsWith ("/") || path.startsWith ("-"))
        return commandLine;
    return UserPath::resolve (workingDirectory, path).getFullPathName().quoted();
}

bool InstanceChannel::handOff (const juce::String& commandLine)
{
    const int fd = connectToOwnInstance (socketFile());
    if (fd < 0)
        return false;

    // Message: the sender's working directory, a NUL, then the command line.
    const auto cwd = juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString();
    const auto line = commandLine.toStdString();
    std::string message = cwd + '\0' + line;
    bool delivered = message.size() <= maxMessage && sendAll (fd, message.data(), message.size());
    ::shutdown (fd, SHUT_WR);

    // The running instance answers once it has taken the message; without
    // that answer this launch must not quit, or the file would be lost.
    char ack = 0;
    delivered = delivered && waitReadable (fd, 5000) && ::recv (fd, &ack, 1, 0) == 1 && ack == 'k';
    ::close (fd);
    return delivered;
}

bool InstanceChannel::claimOrHandOff (const juce::String& commandLine, int patienceMs)
{
    // The claim is an flock on a file in the user's private folder: the
    // kernel drops it when the process ends, however it ends.
    static int claimFd = -1;
    if (claimFd >= 0)
        return true;

    const auto folder = socketFile().getParentDirectory();
    const auto lockPath = folder.getChildFile ("instance.lock").getFullPathName().toStdString();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) patienceMs;

    for (;;)
    {
        if (handOff (commandLine))
            return false;

        if (privateFolder (folder))
        {
            const int fd = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0)
            {
                claimFd = fd;
                return true;
            }
            if (fd >= 0)
                ::close (fd);
        }
        else
        {
            // No private folder to coordinate in: run without the rule
            // rather than not at all.
            return true;
        }

        if (juce::Time::getMillisecondCounter() > deadline)
            return true;
        juce::Thread::sleep (100);
    }
}

struct InstanceChannel::Listener : public juce::Thread
{
    Listener (int socketFd, juce::File file, Receiver r)
        : juce::Thread ("VORLA Chord instance channel"), fd (socketFd), path (std::move (file)), receiver (std::move (r))
    {
    }

    ~Listener() override
    {
        signalThreadShouldExit();
        stopThread (2000);
        ::close (fd);
        // Not File::deleteFile: JUCE takes a socket for a folder (its mode
        // shares the folder bit) and tries rmdir, leaving the file behind.
        ::unlink (path.getFullPathName().toRawUTF8());
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            if (! waitReadable (fd, 200))
                continue;
            const int client = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            serve (client);
            ::close (client);
        }
    }

    void serve (int client)
    {
        ucred peer {};
        socklen_t size = sizeof (peer);
        if (::getsockopt (client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid())
            return;

        std::string message;
        char buffer[4096];
        while (message.size() <= maxMessage && waitReadable (client, 2000))
        {
            const auto n = ::recv (client, buffer, sizeof (buffer), 0);
            if (n <= 0)
                break;
            message.append (buffer, (size_t) n);
        }
        const auto split = message.find ('\0');
        if (message.size() > maxMessage || split == std::string::npos)
            return;

        const juce::File cwd (juce::String::fromUTF8 (message.data(), (int) split));
        const auto line = juce::String::fromUTF8 (message.data() + split + 1, (int) (message.size() - split - 1));
        receiver (juce::File::isAbsolutePath (cwd.getFullPathName()) ? resolveAgainst (line, cwd) : line);

        const char ack = 'k';
        sendAll (client, &ack, 1);
    }

    int fd;
    juce::File path;
    Receiver receiver;
};

InstanceChannel::InstanceChannel() = default;

InstanceChannel::~InstanceChannel()
{
    stop();
}

void InstanceChannel::stop()
{
    listener.reset();
}

bool InstanceChannel::listen (Receiver receiver)
{
    stop();
    const auto file = socketFile();
    if (! privateFolder (file.getParentDirectory()))
        return false;

    sockaddr_un address;
    if (! fillAddress (address, file))
        return false;

    // Our own instance answering owns the socket; anything else there was
    // left by a crash, or put there by someone else while the folder was
    // not private, and is replaced.
    if (const int probe = connectToOwnInstance (file); probe >= 0)
    {
        ::close (probe);
        return false;
    }
    ::unlink (address.sun_path);

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 8) != 0)
    {
        ::close (fd);
        return false;
    }
    ::chmod (address.sun_path, 0600);

    listener = std::make_unique<Listener> (fd, file, std::move (receiver));
    listener->startThread();
    return true;
}
