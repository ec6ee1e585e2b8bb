// The fixture of the cases on the routed network of namespaces
// (tests/routed-network): a client, a router and a server, made once for
// the cases of a suite, and names from a hosts file of the network's own.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <net/if.h>

#include "harness.h"

class Routed : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        network = new RoutedNetwork;
        std::ofstream(Hosts()) << "127.0.0.1 localhost\n2001:db8:2::2 six.test\n"
                               << "198.51.100.2 both.test\n2001:db8:2::2 both.test\n";
    }
    static void TearDownTestSuite()
    {
        delete network;
        network = nullptr;
    }
    void SetUp() override
    {
        if (!network->Up())
            GTEST_SKIP() << "this process may not make network namespaces (ip netns add failed)";
    }
    // A peer made in the namespace, bound to the address.
    static std::unique_ptr<Peer> PeerIn(const std::string& netns, const char* address, unsigned scope = 0)
    {
        std::unique_ptr<Peer> peer;
        InNamespace(netns, [&] { peer = std::make_unique<Peer>(address, 0, scope); });
        return peer;
    }
    // The index of the interface in the namespace.
    static unsigned Index(const std::string& netns, const char* interface)
    {
        unsigned index = 0;
        InNamespace(netns, [&] { index = if_nametoindex(interface); });
        return index;
    }
    // The program in the client namespace, with names from the network's hosts file.
    static Launch InClient() { return Launch{"", -1, false, network->Client(), 0, Hosts()}; }
    static std::string Hosts() { return testing::TempDir() + "korrapin-hosts-routed"; }
    inline static RoutedNetwork* network = nullptr;
};
