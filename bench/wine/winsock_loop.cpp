// The plainest stop-and-wait a Windows program can do with Winsock, to run
// under Wine beside velctl.exe against the same vel-sim: send a program-record
// request to one unit, wait for the reply that answers it, send the next.
// It shares no code with velctl, so the rate it reaches is what Wine and
// Winsock allow, and velctl.exe's rate is measured against it.
//   winsock-loop ADDRESS UNIT COUNT poll|blocking|overlapped
// poll: WSAPoll then recvfrom; blocking: recvfrom alone; overlapped:
// WSARecvFrom on an event, then WaitForSingleObject with the time-out.
// Prints "COUNT replies in SECONDS s".
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned short kPort = 16388;
constexpr int kRecordRequestLength = 7 + 24;
constexpr unsigned char kProgramRecord = 4;
constexpr int kWaitMs = 1000;

int usage()
{
    std::fputs("usage: winsock-loop ADDRESS UNIT COUNT poll|blocking|overlapped\n", stderr);
    return 2;
}

enum class Wait { Poll, Blocking, Overlapped };

int receiveOverlapped(SOCKET socket, char* buffer, int size)
{
    static const HANDLE event = ::WSACreateEvent();
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = event;
    WSABUF slice{static_cast<ULONG>(size), buffer};
    DWORD received = 0;
    DWORD flags = 0;
    if (::WSARecvFrom(socket, &slice, 1, &received, &flags, nullptr, nullptr, &overlapped, nullptr) == 0)
        return static_cast<int>(received);
    if (::WSAGetLastError() != WSA_IO_PENDING)
        return -1;
    if (::WaitForSingleObject(event, kWaitMs) != WAIT_OBJECT_0)
        ::CancelIoEx(reinterpret_cast<HANDLE>(socket), &overlapped);
    if (!::WSAGetOverlappedResult(socket, &overlapped, &received, TRUE, &flags))
        return -1;
    return static_cast<int>(received);
}

// Waits for a datagram and reads it; -1 on a time-out or an error.
int receive(SOCKET socket, Wait wait, char* buffer, int size)
{
    if (wait == Wait::Overlapped)
        return receiveOverlapped(socket, buffer, size);
    if (wait == Wait::Poll) {
        WSAPOLLFD fd{socket, POLLRDNORM, 0};
        if (::WSAPoll(&fd, 1, kWaitMs) <= 0)
            return -1;
    }
    return ::recvfrom(socket, buffer, size, 0, nullptr, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return usage();
    Wait wait;
    if (std::strcmp(argv[4], "poll") == 0)
        wait = Wait::Poll;
    else if (std::strcmp(argv[4], "blocking") == 0)
        wait = Wait::Blocking;
    else if (std::strcmp(argv[4], "overlapped") == 0)
        wait = Wait::Overlapped;
    else
        return usage();
    const unsigned long unit = std::strtoul(argv[2], nullptr, 16);
    const long count = std::strtol(argv[3], nullptr, 10);

    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 1;
    const SOCKET socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (socket == INVALID_SOCKET)
        return 1;
    const DWORD timeout = kWaitMs;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    if (::inet_pton(AF_INET, argv[1], &to.sin_addr) != 1)
        return usage();

    char request[kRecordRequestLength];
    std::memset(request, 0xA5, sizeof request);
    request[0] = static_cast<char>(0x5A);
    request[1] = static_cast<char>(0xA5);
    request[2] = static_cast<char>(unit >> 8);
    request[3] = static_cast<char>(unit & 0xFF);
    request[6] = static_cast<char>(kProgramRecord);
    char reply[256];
    const auto start = std::chrono::steady_clock::now();
    for (long sequence = 0; sequence < count; ++sequence) {
        request[4] = static_cast<char>((sequence >> 8) & 0xFF);
        request[5] = static_cast<char>(sequence & 0xFF);
        if (::sendto(socket, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
            SOCKET_ERROR)
            return 1;
        // Replies to earlier requests (none in a clean run) are passed over.
        for (;;) {
            const int length = receive(socket, wait, reply, sizeof reply);
            if (length < 0) {
                std::fprintf(stderr, "winsock-loop: no reply to request %ld\n", sequence);
                return 1;
            }
            if (length > 5 && static_cast<unsigned char>(reply[4]) == ((sequence >> 8) & 0xFF) &&
                static_cast<unsigned char>(reply[5]) == (sequence & 0xFF))
                break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld replies in %.6f s\n", count, seconds);
    ::closesocket(socket);
    ::WSACleanup();
    return 0;
}
