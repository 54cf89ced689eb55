// Two address-translating routers built from network namespaces, for the tests of hole
// punching: client - router A - public - router B - host. Each router masquerades and
// drops unsolicited inbound traffic as a home router's firewall does; the public
// namespace in between holds the mediator. Needs root, `ip netns` and nft; every
// address lives inside the namespaces, which are deleted again when the network ends.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/support/run_command.h"

namespace nattest {

// Addresses inside the network.
inline constexpr const char* kClientAddress = "10.1.0.2";
inline constexpr const char* kHostAddress = "10.2.0.2";
inline constexpr const char* kRouterAPublic = "172.31.1.2";
inline constexpr const char* kRouterBPublic = "172.31.2.2";
// The public namespace's address on router A's side: where the mediator listens.
inline constexpr const char* kMediatorAddress = "172.31.1.1";
// Every public address (the mediator's allowance).
inline constexpr const char* kPublicNetwork = "172.31.0.0/16";

// The calling thread inside a named network namespace for the object's lifetime (an
// empty name: stays where it is); sockets it creates there stay in that namespace.
class ScopedNamespace {
public:
    explicit ScopedNamespace(const std::string& name)
    {
        if (name.empty()) {
            entered_ = true;
            return;
        }
        original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int fd = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        entered_ = original_ >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            close(fd);
    }
    ~ScopedNamespace()
    {
        if (original_ >= 0) {
            if (entered_)
                setns(original_, CLONE_NEWNET);
            close(original_);
        }
    }
    ScopedNamespace(const ScopedNamespace&) = delete;
    ScopedNamespace& operator=(const ScopedNamespace&) = delete;

    bool entered() const { return entered_; }

private:
    int original_ = -1;
    bool entered_ = false;
};

// Runs `body(entered)` on a thread inside the named namespace ("" for this one).
template <typename Body>
std::thread InNamespace(const std::string& name, Body body)
{
    return std::thread([name, body]() mutable {
        ScopedNamespace scope(name);
        body(scope.entered());
    });
}

// The command line prefix that runs a program inside the named namespace.
inline std::vector<std::string> NamespaceLauncher(const std::string& name)
{
    return {"ip", "netns", "exec", name};
}

struct NatOptions {
    // Router B picks a fresh random port for every destination.
    bool randomHostPorts = false;
    // A TCP port that router B forwards from its public address to the host (0: none).
    int forwardedHostTcpPort = 0;
};

class NatNetwork {
public:
    // Namespace names are unique to this process; "" when the test cannot run here
    // (why() says why: not root, or no `ip netns` and nft).
    NatNetwork() : prefix_("kmnat" + std::to_string(getpid() % 100000))
    {
        if (geteuid() != 0)
            why_ = "needs root for network namespaces";
        else if (RunShell("ip netns list && command -v nft").exitCode != 0)
            why_ = "needs `ip netns` and nft (Debian package nftables)";
    }
    ~NatNetwork()
    {
        if (built_)
            for (const char* side : {"c", "ra", "p", "rb", "h"})
                RunShell("ip netns del " + Ns(side) + " 2>/dev/null");
    }
    NatNetwork(const NatNetwork&) = delete;
    NatNetwork& operator=(const NatNetwork&) = delete;

    bool usable() const { return why_.empty(); }
    const std::string& why() const { return why_; }

    std::string Client() const { return Ns("c"); }
    std::string Host() const { return Ns("h"); }
    std::string Public() const { return Ns("p"); }

    // Builds the namespaces; false (with why()) when that failed.
    bool Build(const NatOptions& options)
    {
        built_ = true;
        const std::string c = Ns("c"), ra = Ns("ra"), p = Ns("p"), rb = Ns("rb"), h = Ns("h");
        std::string script = "set -e\n";
        for (const std::string& ns : {c, ra, p, rb, h})
            script += "ip netns add " + ns + "\nip -n " + ns + " link set lo up\n";
        script += "ip -n " + c + " link add lan0 type veth peer name lan netns " + ra + "\n";
        script += "ip -n " + ra + " link add wan type veth peer name toa netns " + p + "\n";
        script += "ip -n " + rb + " link add wan type veth peer name tob netns " + p + "\n";
        script += "ip -n " + h + " link add lan0 type veth peer name lan netns " + rb + "\n";
        auto address = [&](const std::string& ns, const std::string& cidr, const std::string& dev) {
            script += "ip -n " + ns + " addr add " + cidr + " dev " + dev + "\nip -n " + ns + " link set " + dev + " up\n";
        };
        address(c, std::string(kClientAddress) + "/24", "lan0");
        address(ra, "10.1.0.1/24", "lan");
        address(ra, std::string(kRouterAPublic) + "/24", "wan");
        address(p, std::string(kMediatorAddress) + "/24", "toa");
        address(p, "172.31.2.1/24", "tob");
        address(rb, std::string(kRouterBPublic) + "/24", "wan");
        address(rb, "10.2.0.1/24", "lan");
        address(h, std::string(kHostAddress) + "/24", "lan0");
        script += "ip -n " + c + " route add default via 10.1.0.1\n";
        script += "ip -n " + h + " route add default via 10.2.0.1\n";
        script += "ip -n " + ra + " route add default via 172.31.1.1\n";
        script += "ip -n " + rb + " route add default via 172.31.2.1\n";
        for (const std::string& ns : {ra, p, rb})
            script += "ip netns exec " + ns + " sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'\n";
        for (const std::string& ns : {ra, rb}) {
            const bool hostSide = ns == rb;
            const bool random = options.randomHostPorts && hostSide;
            const bool forward = options.forwardedHostTcpPort != 0 && hostSide;
            const std::string port = std::to_string(options.forwardedHostTcpPort);
            script += "ip netns exec " + ns + " nft -f - <<'NFT'\n"
                      "table ip nat {\n"
                      " chain pre {\n"
                      "  type nat hook prerouting priority -100;\n" +
                      (forward ? "  iifname \"wan\" tcp dport " + port + " dnat to " + kHostAddress + ":" + port + "\n"
                               : std::string()) +
                      " }\n"
                      " chain post {\n"
                      "  type nat hook postrouting priority 100;\n"
                      "  oifname \"wan\" masquerade" + std::string(random ? " fully-random" : "") + "\n"
                      " }\n"
                      "}\n"
                      "table ip filter {\n"
                      " chain forward {\n"
                      "  type filter hook forward priority 0;\n"
                      "  ct status dnat accept\n"
                      "  iifname \"wan\" ct state new drop\n"
                      " }\n"
                      " chain input {\n"
                      "  type filter hook input priority 0;\n"
                      "  iifname \"wan\" ct state new drop\n"
                      " }\n"
                      "}\n"
                      "NFT\n";
        }
        const CommandResult result = RunShell(script);
        if (result.exitCode != 0)
            why_ = "could not build the namespaces: " + result.err;
        return result.exitCode == 0;
    }

private:
    std::string Ns(const char* side) const { return prefix_ + side; }

    std::string prefix_;
    std::string why_;
    bool built_ = false;
};

}  // namespace nattest
