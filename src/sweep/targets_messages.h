// The refusals of a sweep's destination lists, in the order they are
// checked. Each is one line's reason, without "Korrapin: " and without the
// program's ending; with its values it stays within 200 bytes (each text
// shown is cut to at most 60 characters).
#pragma once

#define MsgSweepShard "The --shard value is not K/N, with K from 1 to N and N from 1 to 65536"
#define MsgSweepHostsTwice "The -i option can't be given with --targets, whose lines give the hosts"
#define MsgSweepNoHosts "The sweep has no hosts: -i or --targets gives them"
#define MsgSweepPortEntry "The -p list's entry \"%.60s\" is not a port or a range of ports (53 or 500-510)"
#define MsgSweepPortZero "The -p list's entry \"%.60s\" holds port 0: a port is from 1 to 65535"
#define MsgSweepPortHigh "The -p list's entry \"%.60s\" holds a port over 65535"
#define MsgSweepPortReversed "The -p list's range \"%.60s\" runs backward: its first port is the lower"
#define MsgSweepFileUnreadable "The %s file %.60s can't be read: %.60s"
#define MsgSweepLineLong "The %s line %ld is longer than %d bytes"
#define MsgSweepEmptyEntry "The %s list has an empty entry"
#define MsgSweepBadEntry "The %s %.60s is not an address, a name or a block"
#define MsgSweepBadBlock "The %s %.60s is not a block: an IPv4 address and /0 to /32, or an IPv6 address and a prefix"
#define MsgSweepWideBlock "The %s %.60s is wider than /112: a sweep's IPv6 block is /112 to /128"
#define MsgSweepTargetsLine "The --targets line %ld is not a destination (HOST, HOST:PORT or [IPV6]:PORT)"
#define MsgSweepOtherFamily "The %s %.60s is not an %s address, which %s asks for"
#define MsgSweepLookupInterrupted "The lookup of %.60s was interrupted"
#define MsgSweepTooMany "The lists give more than 1048576 destinations, the most that one sweep asks"
#define MsgSweepTooManyListed "The lists give more than 16777216 destinations before their duplicates are left out"
#define MsgSweepNoTargets "The --targets file %.60s holds no destination"
#define MsgSweepAllExcluded "The --exclude list leaves no destination to ask"
#define MsgSweepNoMemory "The list of destinations does not fit in memory"
