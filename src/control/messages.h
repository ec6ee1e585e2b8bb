// Messages of program control, in the order a run prints them.
#pragma once

// Holds the texts as printf formats, so each placeholder must match in order and type what the
// caller passes. Some are themselves the format with no arguments, where a literal percent sign
// would have to be doubled.
#define MsgStartBanner "\nSTARTING - Korrapin\n\n"
#define MsgMissingParameters "\nMissing Required Startup Parameters! Program Aborting\n"
#define MsgUsage "\nUsage: run VELDRAX  -i [IpAddr] -p [IpPort]\n\n"
#define MsgValueTooLong "Korrapin: The %s value is longer than %d characters. Program Aborting\n"
#define MsgOutputFailed "Korrapin: Error writing standard output: %s. Program Aborting\n"
#define MsgStopBanner "\nSTOPPING - Korrapin\n\n"

// The long options
#define MsgBadEscape "Korrapin: The %s value has a bad escape at character %d. Program Aborting\n"
#define MsgFileUnreadable "Korrapin: The %s value can't be read: %s. Program Aborting\n"
// The limit is that of the buffer being filled: 32000 for a datagram, 4096 for --expect.
#define MsgDatagramTooLong "Korrapin: The %s value makes a datagram longer than %d bytes. Program Aborting\n"
#define MsgValueMissing "Korrapin: The %s option needs a value. Program Aborting\n"
#define MsgValueUnwanted "Korrapin: The %s option takes no value. Program Aborting\n"
// The upper bound is the largest 32-bit int, 2147483647, counted in milliseconds.
#define MsgBadWait "Korrapin: The %s value is not a time from 0.001 to 2147483.647 seconds. Program Aborting\n"
#define MsgUnknownService "Korrapin: The %s value names no known service (%s). Program Aborting\n"
#define MsgNoArgument "Korrapin: The %s value gives an argument to %s, which takes none. Program Aborting\n"
// The second placeholder is the reason that the service's Prepare returns, so it must read on from
// "value".
#define MsgProbeRefused "Korrapin: The %s value %s. Program Aborting\n"
#define MsgNoRandomBytes "Korrapin: The %s option can't have random bytes from the system. Program Aborting\n"
#define MsgAllAlone "Korrapin: The --all option needs --wait. Program Aborting\n"
#define MsgHelpUsage "Usage: korrapin -i ADDRESS -p PORT [OPTION]...\n"
// A label over 17 characters is not cut: "--listen [ADDRESS:]PORT" has 23 and pushes its help text
// to the right.
#define MsgHelpLine "  %-17s %s\n"
#define MsgHelpAddress "the destination: an IPv4 or IPv6 address, or a host name"
#define MsgHelpPort "the destination port, in decimal"
#define MsgHelpServices "Services for --probe SERVICE[:ARGUMENT], each at its own port unless -p gives one:\n"
// The last three strings are the argument, ": " and the help; the first two are empty for a
// service without an argument.
#define MsgHelpService "  %-10s %5d  %s%s%s\n"
#define MsgVersion "korrapin %s\n"
