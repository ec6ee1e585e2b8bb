// One-line descriptions of the socket layer's error numbers.
#include <cstdio>

#include "sockets.h"

namespace {

// Turns an error number into a line of text by searching a fixed table from the top, with a
// formatted line for numbers that the table lacks. The numbers are Winsock's, not the host's errno
// values, so an errno must be translated before it is looked up here.
struct ErrorText {
    int number;
    const char* text;
};

// The search doesn't depend on the order, but the first match wins, so a second entry with the
// same number would never be shown. Each text starts with the error's symbolic name.
const ErrorText Texts[] = {
    {10004, "WSAEINTR: A blocking call was interrupted"},
    {10009, "WSAEBADF: The file handle is not valid"},
    {10013, "WSAEACCES: Permission denied for this access to the socket"},
    {10014, "WSAEFAULT: A pointer or length argument is not valid"},
    {10022, "WSAEINVAL: An invalid argument was supplied"},
    {10024, "WSAEMFILE: Too many open sockets"},
    {10035, "WSAEWOULDBLOCK: The operation would block"},
    {10038, "WSAENOTSOCK: The handle is not a socket"},
    {10039, "WSAEDESTADDRREQ: A destination address is required"},
    {10040, "WSAEMSGSIZE: The datagram was larger than the buffer"},
    {10041, "WSAEPROTOTYPE: Wrong protocol type for the socket"},
    {10042, "WSAENOPROTOOPT: The option is unknown or not supported"},
    {10043, "WSAEPROTONOSUPPORT: The protocol is not supported"},
    {10044, "WSAESOCKTNOSUPPORT: The socket type is not supported"},
    {10045, "WSAEOPNOTSUPP: The operation is not supported on this socket"},
    {10047, "WSAEAFNOSUPPORT: The address family is not supported"},
    {10048, "WSAEADDRINUSE: The address is already in use"},
    {10049, "WSAEADDRNOTAVAIL: The requested address is not valid in its context"},
    {10050, "WSAENETDOWN: The network is down"},
    {10051, "WSAENETUNREACH: The network cannot be reached"},
    {10052, "WSAENETRESET: The network dropped the connection on reset"},
    {10053, "WSAECONNABORTED: The connection was aborted by the host"},
    {10054, "WSAECONNRESET: The connection was reset by the remote host"},
    {10055, "WSAENOBUFS: No buffer space is available"},
    {10056, "WSAEISCONN: The socket is already connected"},
    {10057, "WSAENOTCONN: The socket is not connected"},
    {10060, "WSAETIMEDOUT: The operation timed out"},
    {10061, "WSAECONNREFUSED: The connection was refused"},
    {10064, "WSAEHOSTDOWN: The host is down"},
    {10065, "WSAEHOSTUNREACH: The host cannot be reached"},
    {10093, "WSANOTINITIALISED: The socket layer has not been started"},
    {10107, "WSASYSCALLFAILURE: A system call failed"},
    {11001, "WSAHOST_NOT_FOUND: No such host is known"},
    {11002, "WSATRY_AGAIN: The name server did not answer; try again later"},
    {11003, "WSANO_RECOVERY: A non-recoverable error occurred in the lookup"},
    {11004, "WSANO_DATA: The name is known but has no address of the requested type"},
};

} // namespace

// The caller must not free the result. A text from the table lasts for the whole run; the one for
// an unknown number lasts until the next unknown number.
const char* SocketErrorText(int error)
{
    for (const ErrorText& entry : Texts)
        if (entry.number == error)
            return entry.text;
    // Static, so that the pointer outlives the call; each unknown number overwrites it, so two
    // such results can't be held at once. The longest line fits: 21 characters of words, 11 for
    // -2147483648 and the ending zero make 33.
    static char unknown[48];
    std::snprintf(unknown, sizeof unknown, "Unknown socket error %d", error);
    return unknown;
}

const char* BindRefusalText(int port)
{
    if (port <= 0 || port >= 1024)
        return nullptr;
    return "Korrapin: Port %d is below 1024: binding it needs the right to, CAP_NET_BIND_SERVICE, or root. "
           "Run with it, or give another port with --source-port.\n";
}
