#!/usr/bin/env python3
"""Runs again every example of the documentation that is marked as a real run.

An example is marked by the line `<!-- real run: NAME -->` just before its
fenced block. NAME is a case of the table below, which says where the run
came from: the network of namespaces (tests/routed-network or
tests/link-network), the real daemons in it with the configurations of the
cases that made them, the router's rules, and a partner run of the program
(a listener, a reflector or a sender). The block's `$ ` lines are commands,
run with bash in the client namespace (or the case's own), with `korrapin`
the program under test; the lines after each are its standard output, with
`...` for lines left out and `[exit status N]` for the status. A block with
no command is a piece of a run whose command the case gives, found anywhere
in the output. A mark may name a case for each command of its block in
turn. A case run on a terminal (as a person runs it, the Message lines
escaped) has both streams as one, and a line marked `[stderr] ` is found
there as it is. Both sides go through the same rules (a case's own, then
RULES), which set aside the figures that change from run to run; a case
whose daemon the machine lacks is named with its reason and not run.

Usage: docs_examples.py PROGRAM RESPONDER SOURCE [--show NAME]
       docs_examples.py --self-test   (the comparison against its own cases)
Exit 0 when every example matches, 1 when one does not, 77 when this process
may not make network namespaces.
"""
import concurrent.futures
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DOCUMENTS = ["README.md", "docs/both-ends.md", "docs/json.md", "docs/options.md", "docs/services.md"]
# one name, or one for each command of the block in turn (the last for the rest)
MARK = re.compile(r"^<!-- real run: ([a-z0-9-]+(?:, [a-z0-9-]+)*) -->$")


# The figures that change from run to run, each replaced by a placeholder on
# both sides. Order matters: times before the figures in them.
def _port(match):
    return match.group(1) + ("PORT" if int(match.group(2)) >= 32768 else match.group(2))


RULES = [
    # time stamps, as lines and JSON give them
    (re.compile(r"\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d(\.\d+)?( UTC|Z)?"), "TIME"),
    # round trips, delays, offsets, durations and t_s: every figure with three decimals or more
    (re.compile(r"(?<![\w.])-?\d+\.\d{3,}(?![\d.])"), "#.###"),
    # the system's ports (Linux's ephemeral range, and the router's translation to 61000-61999)
    (re.compile(r"(Port |port=|\"port\":|\.)(\d{5})\b"), _port),
    # identifiers: a request's ID, a session, an SPI, a cookie
    (re.compile(r"\b(ID|session|SPI) 0x(?!0+\b)[0-9a-f]+\b"), r"\1 0xID"),  # (none is all zeros: that says something)
    (re.compile(r"\"(id|ssid)\":\d+"), r'"\1":ID'),
]

# The first bytes of a DNS message are its random ID, which the Message
# lines show escaped, or cut short at a zero byte.
DNS_BYTES = [(re.compile(r"^(Korrapin: Message (Sent|Received): ).*"), r"\1DNS MESSAGE"),
             (re.compile(r"(\"port\":53\},\"bytes\":\d+,\"hex\":\")[0-9a-f]{4}"), r"\1IDID")]
# an NTP time stamp, as the request line gives it
NTP_STAMPS = [(re.compile(r"timestamp 0x[0-9a-f]{8}\.[0-9a-f]{8}"), "timestamp 0xSECONDS.FRACTION")]
# The Message lines of a request and its reply begin with its identifier, as bytes.
ID_BYTES = [(re.compile(r"^(Korrapin: Message (Sent|Received): ).*"), r"\1ID BYTES")]
# jq prints numbers as short as they go
JQ_FIGURES = [(re.compile(r"(?<=[:\t])-?\d+(\.\d+)?|^-?\d+\.\d+$|^-?0$"), "#")]


class Case:
    """Where an example's run came from."""

    def __init__(self, network="routed", services=(), rules="", role="client", partner=None, partner_after=False,
                 command=None, extra=(), terminal=False, unavailable=None, partner_ready=None, partner_shown=False,
                 environment=None):
        self.network = network            # "routed" or "link"
        self.services = services          # functions (dir, program, echo responder) -> Service, or a list
        self.rules = rules                # nftables rules for the router
        self.role = role                  # where the documented command runs
        self.partner = partner            # (role, command): a run of the program beside the documented one
        self.partner_after = partner_after  # the partner sends to the documented listener, once it listens
        self.command = command            # the command of a block that shows none
        self.extra = list(extra)          # the case's own rules
        self.terminal = terminal          # the run is on a terminal, the answers typed at each prompt
        self.unavailable = unavailable    # why this example can't be run again here, or None
        self.partner_ready = partner_ready  # what the partner's output says once it is ready
        self.partner_shown = partner_shown  # the partner's output follows the documented command's
        self.environment = environment or {}  # what the commands find in their environment


class Service:
    """A daemon in a namespace, ready when its port is bound there or its log says so."""

    def __init__(self, role, argv, port=None, address=None, ready=None, after=None, needs=None):
        self.role, self.argv, self.port, self.address, self.ready = role, argv, port, address, ready
        self.after = after  # what is done once it is ready
        self.needs = needs or argv[0]  # the machine's program it runs


# The daemons, with the configurations of tests/services_test.cpp (copied:
# that file's set-ups are C++ of its own and can't be shared with a script).
def echo(role="server", port=7000, address="198.51.100.2"):
    return lambda dir, program, responder: Service(role, [responder, str(port), address], port, address)


def dnsmasq(dir, program, responder):
    write(dir, "dnsmasq.conf", "port=53\nlisten-address=198.51.100.2\nbind-interfaces\nno-resolv\nno-hosts\n"
          "no-poll\nuser=root\nhost-record=probe.test,198.51.100.7\naddress=/nx.test/\n")
    return Service("server", ["dnsmasq", "--keep-in-foreground", "--conf-file=" + dir + "dnsmasq.conf",
                              "--pid-file=" + dir + "dnsmasq.pid"], 53, "198.51.100.2")


def chronyd(dir, program, responder):
    write(dir, "chrony.conf", "local stratum 8\nallow all\nbindaddress 198.51.100.2\nport 123\ncmdport 0\n"
          "pidfile " + dir + "chronyd.pid\n")
    # Namespaces don't isolate the clock: the server may never set it.
    return Service("server", ["setpriv", "--bounding-set", "-sys_time", "chronyd", "-f", dir + "chrony.conf", "-d",
                              "-x", "-u", "root"], 123, "198.51.100.2", needs="chronyd")


def snmpd(dir, program, responder):
    write(dir, "snmpd.conf", "agentaddress udp:198.51.100.2:161\nrocommunity korrapin-test\n"
          "sysdescr Korrapin test agent\nsysname korrapin-probe\nengineID korrapin-engine\n")
    os.makedirs(dir + "snmp", exist_ok=True)
    return Service("server", ["env", "SNMP_PERSISTENT_DIR=" + dir + "snmp", "MIBS=", "snmpd", "-f", "-C", "-c",
                              dir + "snmpd.conf", "-Lo", "-p", dir + "snmpd.pid"], 161, "198.51.100.2", needs="snmpd")


def responder(role, address, port, text="", delay="0", drop="0"):
    """This script's own responder (an echo where TEXT is empty)."""
    script = [sys.executable, os.path.abspath(__file__)]
    return Service(role, script + ["--respond", address, str(port), text, delay, drop], port, address,
                   needs=sys.executable)


def responders(dir, program, responder_path):
    """Two answering on the link at port 7000, the second 50 ms late."""
    return [responder("one", "0.0.0.0", 7000, "one"), responder("two", "0.0.0.0", 7000, "two", "0.05")]


def drop_third(port):
    return lambda dir, program, responder_path: responder("client", "127.0.0.1", port, drop="3")


def echo6(dir, program, responder_path):
    return responder("server", "2001:db8:2::2", 7000)


def avahi(dir, program, echo):
    """avahi-daemon without D-Bus, publishing a service of the case's own; it insists on /etc/avahi and /run, so it
    gets a mount namespace with the case's own folders over them."""
    os.makedirs(dir + "etc/services")
    os.makedirs(dir + "run/avahi-daemon")
    write(dir, "etc/avahi-daemon.conf", "[server]\nhost-name=korrapin-one\ndomain-name=local\nuse-ipv4=yes\n"
          "use-ipv6=no\nallow-interfaces=e0\nenable-dbus=no\n[wide-area]\nenable-wide-area=no\n[publish]\n"
          "publish-hinfo=no\npublish-workstation=no\n")
    write(dir, "etc/services/korrapin.service", "<?xml version=\"1.0\" standalone='no'?>\n"
          "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n<service-group>\n  <name>Korrapin probe</name>\n"
          "  <service>\n    <type>_korrapin._udp</type>\n    <port>7000</port>\n  </service>\n</service-group>\n")
    return Service("one", ["unshare", "--mount", "sh", "-c", "mount --bind " + dir + "etc /etc/avahi && mount --bind " +
                           dir + "run /run && exec avahi-daemon --no-drop-root --no-chroot --no-rlimits "
                           "-f /etc/avahi/avahi-daemon.conf"], ready="successfully established", needs="avahi-daemon")


def nmbd(dir, program, echo):
    for sub in ("lock", "state", "cache", "private", "pid", "log"):
        os.makedirs(dir + sub)
    write(dir, "smb.conf", "[global]\nnetbios name = KORRAPIN-ONE\nworkgroup = KORRAPIN-WG\ninterfaces = e0\n"
          "bind interfaces only = yes\ndns proxy = no\n" +
          "".join("%s = %s%s\n" % (key, dir, sub) for key, sub in
                  (("lock directory", "lock"), ("state directory", "state"), ("cache directory", "cache"),
                   ("private dir", "private"), ("pid directory", "pid"), ("log file", "log/log.%m"))))
    return Service("one", ["nmbd", "-F", "--no-process-group", "-d", "1", "--debug-stdout", "-s", dir + "smb.conf"],
                   137, "192.0.2.11")


def llmnrd(dir, program, echo):
    # it answers AAAA with every address of the link, the link-local one too once it is no longer tentative
    return Service("one", ["sh", "-c", "ip addr add 2001:db8::11/64 dev e0 nodad && while ip -6 addr show dev e0 "
                           "tentative | grep -q inet6 || ! ip -6 addr show dev e0 scope link | grep -q inet6; do "
                           "sleep 0.1; done && exec llmnrd -6 -H korrapin-probe -i e0"], 5355, "0.0.0.0",
                   needs="llmnrd")


def dnsmasq_dhcp(dir, program, echo):
    write(dir, "dhcp.conf", "port=0\ninterface=e0\nbind-interfaces\nno-resolv\nno-hosts\nno-poll\nuser=root\n"
          "no-ping\ndhcp-authoritative\ndhcp-range=192.0.2.100,192.0.2.150,255.255.255.0,1h\n"
          "dhcp-option=option:router,192.0.2.1\ndhcp-option=option:dns-server,192.0.2.53,192.0.2.54\n"
          "dhcp-option=option:ntp-server,192.0.2.123\ndomain=korrapin.test\ndhcp-leasefile=" + dir + "dhcp.leases\n")
    return Service("one", ["dnsmasq", "--keep-in-foreground", "--log-dhcp", "--log-facility=-",
                           "--conf-file=" + dir + "dhcp.conf", "--pid-file=" + dir + "dhcp.pid"], 67, "0.0.0.0")


def minissdpd(dir, program, echo):
    """minissdpd with a service of the case's own, submitted through its socket once it is there."""
    def submit():
        coded = lambda text: bytes([len(text)]) + text.encode()
        request = b"\x04" + coded("urn:korrapin-test:service:Probe:1") + \
            coded("uuid:korrapin-test-0001::urn:korrapin-test:service:Probe:1") + \
            coded("Korrapin/1.0 UPnP/1.1 test") + coded("http://192.0.2.11:49152/korrapin.xml")
        wait_until(lambda: os.path.exists(dir + "minissdpd.sock"), 10)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as unix:
            wait_until(lambda: unix.connect_ex(dir + "minissdpd.sock") == 0, 5)
            unix.sendall(request)
        time.sleep(0.2)
    return Service("one", ["minissdpd", "-d", "-i", "e0", "-s", dir + "minissdpd.sock", "-p", dir + "minissdpd.pid"],
                   1900, "0.0.0.0", after=submit)


def miniupnpd(dir, program, echo):
    """miniupnpd as a UPnP device, its external interface a veth of its own."""
    write(dir, "miniupnpd.conf", "ext_ifname=x0\nlistening_ip=e0\nhttp_port=49153\nenable_natpmp=no\n"
          "enable_upnp=yes\nsecure_mode=yes\nsystem_uptime=yes\nuuid=fc4ec57e-b051-11db-88f8-0060085db3f6\n"
          "allow 1024-65535 192.0.2.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n")
    return Service("three", ["sh", "-c", EXTERNAL_LINK + " && exec miniupnpd -d -f " + dir + "miniupnpd.conf -P " +
                             dir + "miniupnpd.pid"], ready="HTTP listening", needs="miniupnpd")


EXTERNAL_LINK = ("ip link add x0 type veth peer name x1 && ip addr add 203.0.113.1/24 dev x0 && ip link set x0 up && "
                 "ip link set x1 up")


def miniupnpd_gateway(dir, program, echo):
    """miniupnpd as a home gateway: NAT-PMP and PCP on the link, its external interface on a documentation range."""
    write(dir, "gateway.conf", "ext_ifname=x0\nlistening_ip=e0\nenable_natpmp=yes\nenable_upnp=no\nsecure_mode=yes\n"
          "system_uptime=yes\nlease_file=" + dir + "leases\nuuid=fc4ec57e-b051-11db-88f8-0060085db3f7\n"
          "allow 1024-65535 192.0.2.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n")
    return Service("three", ["sh", "-c", EXTERNAL_LINK + " && exec miniupnpd -d -f " + dir + "gateway.conf -P " + dir +
                             "gateway.pid"], ready="Listening for NAT-PMP/PCP traffic on port 5351", needs="miniupnpd")


LINK_LOCAL_READY = ("while ip -6 addr show dev e0 tentative | grep -q inet6 || ! ip -6 addr show dev e0 scope link | "
                    "grep -q inet6; do sleep 0.1; done")


def kea_dhcp6(dir, program, echo):
    os.makedirs(dir + "kea6")
    write(dir, "kea-dhcp6.json", '{"Dhcp6": {"interfaces-config": {"interfaces": ["e0"]},\n'
          '"lease-database": {"type": "memfile", "persist": false},\n"data-directory": "' + dir + 'kea6",\n'
          '"server-id": {"type": "EN", "enterprise-id": 32473, "identifier": "6b6f727261"},\n'
          '"subnet6": [{"id": 1, "subnet": "2001:db8::/64", "interface": "e0"}],\n'
          '"option-data": [{"name": "dns-servers", "data": "2001:db8::53, 2001:db8::54"},\n'
          '  {"name": "domain-search", "data": "korrapin.test"},\n'
          '  {"name": "sntp-servers", "data": "2001:db8::123"}],\n'
          '"loggers": [{"name": "kea-dhcp6", "output_options": [{"output": "stdout"}], "severity": "DEBUG", '
          '"debuglevel": 40}]}}\n')
    # it opens its socket on the link-local address, once that is no longer tentative
    return Service("one", ["sh", "-c", "ip addr add 2001:db8::11/64 dev e0 nodad && " + LINK_LOCAL_READY +
                           " && exec env KEA_PIDFILE_DIR=" + dir + "kea6 KEA_LOCKFILE_DIR=" + dir +
                           "kea6 kea-dhcp6 -c " + dir + "kea-dhcp6.json"], ready="DHCP6_STARTED", needs="kea-dhcp6",
                   # and the client asks from its own, once that is usable
                   after=lambda: wait_until(lambda: subprocess.run(
                       ["ip", "netns", "exec", dir_network[dir].name("client"), "sh", "-c", LINK_LOCAL_READY],
                       timeout=10).returncode == 0, 10))


def ipmi_sim(dir, program, echo):
    """OpenIPMI's simulated BMC: a LAN channel that takes logins without authentication and with MD5."""
    write(dir, "lan.conf", 'name "korrapin"\nset_working_mc 0x20\n  startlan 1\n    addr 198.51.100.2 623\n'
          "    priv_limit admin\n    allowed_auths_callback none md5\n    allowed_auths_user none md5\n"
          "    allowed_auths_operator none md5\n    allowed_auths_admin none md5\n"
          "    guid a123456789abcdefa123456789abcdef\n  endlan\n"
          '  user 1 true "" "test" user 10 none md5\n  user 2 true "korrapin" "test" admin 10 none md5\n')
    write(dir, "bmc.emu", "mc_setbmc 0x20\nmc_add 0x20 0 no-device-sdrs 0x23 9 8 0x9f 0x1291 0xf02 persist_sdr\n"
          "mc_enable 0x20\n")
    os.makedirs(dir + "ipmi-state")
    return Service("server", ["ipmi_sim", "-c", dir + "lan.conf", "-f", dir + "bmc.emu", "-s", dir + "ipmi-state", "-n",
                              "-p"], 623, "198.51.100.2")


def charon(dir, program, echo):
    """strongSwan's charon with a connection for the client's address (and two for addresses it does not have)."""
    os.makedirs(dir + "run")
    psk = "\t\tlocal {\n\t\t\tauth = psk\n\t\t}\n\t\tremote {\n\t\t\tauth = psk\n\t\t}\n\t}\n"
    write(dir, "strongswan.conf", "charon {\n\tport = 500\n\tport_nat_t = 4500\n\tinstall_routes = no\n"
          "\tinstall_virtual_ip = no\n\tplugins {\n\t\tvici {\n\t\t\tsocket = unix://" + dir + "charon.vici\n\t\t}\n"
          "\t\tresolve {\n\t\t\tload = no\n\t\t}\n\t}\n\tfilelog {\n\t\tstdout {\n\t\t\tpath = /dev/stdout\n"
          "\t\t\tdefault = 1\n\t\t\tflush_line = yes\n\t\t}\n\t}\n\tstart-scripts {\n\t\tload = swanctl --load-all "
          "--file " + dir + "swanctl.conf --uri unix://" + dir + "charon.vici\n\t}\n}\n")
    write(dir, "swanctl.conf", "connections {\n"
          "\tkorrapin {\n\t\tlocal_addrs = 198.51.100.2\n\t\tremote_addrs = 192.0.2.2\n\t\tversion = 2\n"
          "\t\tproposals = aes256gcm16-prfsha256-curve25519\n" + psk +
          "\twants-ecp {\n\t\tlocal_addrs = 198.51.100.2\n\t\tremote_addrs = 192.0.2.3\n\t\tversion = 2\n"
          "\t\tproposals = aes256-sha256-ecp256\n" + psk +
          "\tmain-mode {\n\t\tlocal_addrs = 198.51.100.2\n\t\tremote_addrs = 192.0.2.4\n\t\tversion = 1\n"
          "\t\tproposals = aes256-sha256-modp2048\n" + psk +
          "}\nsecrets {\n\tike-korrapin {\n\t\tsecret = korrapin-psk\n\t}\n}\n")
    return Service("server", ["unshare", "-m", "sh", "-c", "mount --bind " + dir +
                              "run /run && exec env STRONGSWAN_CONF=" + dir + "strongswan.conf /usr/lib/ipsec/charon"],
                   ready="added vici connection: main-mode", needs="/usr/lib/ipsec/charon")


def wsdd(role, number):
    def made(dir, program, echo):
        after = None
        if number == "12":
            # wsdd serves some seconds after it starts: asked until both answer
            probe = ("printf 'y\\nn\\n' | korrapin -i 239.255.255.250 --probe wsd --wait 2 --all")
            after = lambda: wait_until(lambda: all(host in subprocess.run(
                ["ip", "netns", "exec", dir_network[dir].name("client"), "bash", "-c", probe], capture_output=True,
                text=True, env=environment(dir + "bin")).stdout for host in ("000000000011", "000000000012")), 30)
        return Service(role, ["wsdd", "-i", "e0", "-4", "-v", "-U", "5e0e8b2a-1a6c-4d1e-9f3a-0000000000" + number, "-n",
                              "KORRAPIN-" + ("ONE" if number == "11" else "TWO")], ready="joined multicast group",
                       after=after)
    return made


def certificates(dir, name):
    """A CA of the case's own and a server's certificate and key signed by it."""
    subprocess.run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
                   "-out ca.crt -days 30 -subj '/CN=Korrapin test CA' && openssl req -newkey ec "
                   "-pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
                   "-subj '/O=Korrapin/CN=" + name + "' && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key "
                   "-CAcreateserial -out server.crt -days 30", shell=True,
                   cwd=dir + name, check=True, capture_output=True)
    return dir + name + "/"


def openvpn(dir, program, echo):
    os.makedirs(dir + "korrapin-vpn")
    keys = certificates(dir, "korrapin-vpn")
    return Service("server", ["openvpn", "--dev", "null", "--local", "198.51.100.2", "--port", "1194", "--proto", "udp",
                              "--tls-server", "--ca", keys + "ca.crt", "--cert", keys + "server.crt", "--key",
                              keys + "server.key", "--dh", "none", "--verb", "3", "--writepid", dir + "openvpn.pid"],
                   1194, "198.51.100.2")


def caddy(dir, program, echo):
    """caddy as an HTTP/3 server of its own internal CA, never installed in the machine's trust."""
    for folder in ("caddy-home", "caddy-data", "caddy-config"):
        os.makedirs(dir + folder)
    write(dir, "Caddyfile", "{\n\tadmin off\n\tskip_install_trust\n\tstorage file_system " + dir + "caddy-data\n"
          "\tauto_https disable_redirects\n}\nhttps://198.51.100.2:443 {\n\tbind 198.51.100.2\n\ttls internal\n"
          "\trespond \"korrapin\"\n}\n")
    return Service("server", ["env", "HOME=" + dir + "caddy-home", "XDG_DATA_HOME=" + dir + "caddy-data",
                              "XDG_CONFIG_HOME=" + dir + "caddy-config", "caddy", "run", "--config", dir + "Caddyfile",
                              "--adapter", "caddyfile"], 443, "198.51.100.2", needs="caddy")


def openssl_dtls(dir, program, echo):
    os.makedirs(dir + "korrapin-dtls")
    keys = certificates(dir, "korrapin-dtls")
    return Service("server", ["openssl", "s_server", "-dtls", "-mtu", "1400", "-accept", "198.51.100.2:4433", "-cert",
                              keys + "server.crt", "-key", keys + "server.key", "-quiet"], 4433, "198.51.100.2")


def freeradius(dir, program, echo):
    """freeradius with the package's configuration copied under the case's folder: one client (the network's), secret
    korrapin-secret, and one user, korrapin, whose password is probe-pass."""
    raddb = dir + "raddb"
    write(dir, "clients.conf", "client korrapin {\n\tipaddr = 192.0.2.2\n\tsecret = korrapin-secret\n}\n")
    write(dir, "authorize", 'korrapin Cleartext-Password := "probe-pass"\n\tReply-Message := "Welcome, korrapin"\n')
    return Service("server", ["sh", "-c", "rm -rf " + raddb + " && cp -rL /etc/freeradius/3.0 " + raddb +
                              " && sed -i -e 's|^raddbdir = .*|raddbdir = " + raddb +
                              "|' -e 's|^logdir = .*|logdir = " + raddb + "|' -e 's|^run_dir = .*|run_dir = " + raddb +
                              "|' -e 's|^\\s*user = freerad|#|' -e 's|^\\s*group = freerad|#|' " + raddb +
                              "/radiusd.conf && cp " + dir + "clients.conf " + raddb + "/clients.conf && cp " + dir +
                              "authorize " + raddb +
                              "/mods-config/files/authorize && exec freeradius -X -d " + raddb],
                   ready="Ready to process requests", needs="freeradius")


def krb5kdc(dir, program, echo):
    """MIT's KDC for a realm of the case's own: korrapin needs pre-authentication."""
    write(dir, "krb5.conf", "[libdefaults]\n\tdefault_realm = KORRAPIN.TEST\n\tdns_lookup_kdc = false\n"
          "\tdns_lookup_realm = false\n[realms]\n\tKORRAPIN.TEST = {\n\t\tkdc = 198.51.100.2\n\t}\n")
    write(dir, "kdc.conf", "[kdcdefaults]\n\tkdc_listen = 198.51.100.2:88\n\tkdc_tcp_listen = \"\"\n[realms]\n"
          "\tKORRAPIN.TEST = {\n\t\tdatabase_name = " + dir + "principal\n\t\tkey_stash_file = " + dir + "stash\n"
          "\t\tacl_file = " + dir + "kadm5.acl\n\t\tsupported_enctypes = aes256-cts-hmac-sha1-96:normal "
          "aes128-cts-hmac-sha1-96:normal\n\t\tdefault_principal_flags = +preauth\n\t}\n[logging]\n\tkdc = STDERR\n")
    return Service("server", ["sh", "-c", "export KRB5_CONFIG=" + dir + "krb5.conf KRB5_KDC_PROFILE=" + dir +
                              "kdc.conf && kdb5_util create -s -P korrapin-master -r KORRAPIN.TEST && "
                              "kadmin.local -r KORRAPIN.TEST -q 'addprinc -pw korrapin-pass korrapin' && "
                              "kadmin.local -r KORRAPIN.TEST -q 'addprinc -pw open-pass -requires_preauth open' && "
                              "exec krb5kdc -n -r KORRAPIN.TEST -P " + dir +
                              "krb5kdc.pid"], 88, "198.51.100.2", needs="krb5kdc")


def xl2tpd(dir, program, echo):
    write(dir, "xl2tpd.conf", "[global]\nlisten-addr = 198.51.100.2\nport = 1701\n[lns default]\n"
          "ip range = 203.0.113.10-203.0.113.20\nlocal ip = 203.0.113.1\nhostname = korrapin-lns\n"
          "require authentication = no\n")
    return Service("server", ["xl2tpd", "-D", "-c", dir + "xl2tpd.conf", "-p", dir + "xl2tpd.pid", "-C",
                              dir + "xl2tpd.control"], 1701, "198.51.100.2")


def coturn(dir, program, echo):
    """coturn as a TURN server: a realm and a user of the case's own, so that an Allocate without them gets 401."""
    return Service("server", ["turnserver", "-n", "--lt-cred-mech", "--realm=korrapin.test",
                              "--user=korrapin:probe-secret", "--listening-ip=198.51.100.2", "--listening-port=3478",
                              "--relay-ip=198.51.100.2", "--no-cli", "--no-tls", "--no-dtls",
                              "--pidfile=" + dir + "turnserver.pid", "--log-file=stdout", "--simple-log",
                              "--userdb=" + dir + "turndb"], 3478, "198.51.100.2")


GATES = ["openvpn", "quic", "-p 4433 --probe dtls --wait 2 --all", "radius:korrapin-secret/korrapin/probe-pass",
         "kerberos:KORRAPIN.TEST/korrapin", "l2tp", "turn"]


# the network of each case's folder, for the set-ups that need it
dir_network = {}


def write(dir, name, text):
    with open(dir + name, "w") as out:
        out.write(text)


STAMP_FORWARD = "chain forward { type filter hook forward priority 0; policy accept;\n"
REMARK = "ip daddr 198.51.100.2 ip dscp set cs0\nip6 daddr 2001:db8:2::2 ip6 dscp set cs0\n"
TRANSLATE = ("chain post { type nat hook postrouting priority 100;\n"
             "ip saddr 192.0.2.2 oifname \"r1\" meta l4proto udp snat ip to 198.51.100.1:61000-61999; }\n")
# the rules of tests/stamp_test.cpp
TRANSLATED_AND_REMARKED = STAMP_FORWARD + REMARK + "}\n" + TRANSLATE
THIRD_FORWARD_DROPPED = STAMP_FORWARD + "ip daddr 198.51.100.2 udp dport 862 numgen inc mod 3 == 0 drop\n}\n"
SENDER = "korrapin -i 198.51.100.2 -p 5000 --data hello --tos ef --ttl 64 --source-port 5000 --count 1 --quiet"

CASES = {
    "loopback-echo": Case(services=[echo("client", 60135, "127.0.0.1")], terminal=True),
    "loopback-drop-third": Case(services=[drop_third(44860)]),
    "routed-echo": Case(services=[echo()]),
    # the Message lines as a terminal shows them
    "routed-dns": Case(services=[dnsmasq], extra=DNS_BYTES, terminal=True),
    "routed-dns-json": Case(services=[dnsmasq, chronyd], extra=DNS_BYTES + [
        # the NTP reply's time stamps, after its header's 16 bytes
        (re.compile(r"(\"port\":123\},\"bytes\":48,\"hex\":\"[0-9a-f]{32})[0-9a-f]{64}\""), r'\1STAMPS"'),
    ]),
    "routed-dns-jq": Case(services=[echo(), dnsmasq, chronyd], extra=JQ_FIGURES),
    "routed-check": Case(services=[echo(), dnsmasq, chronyd]),
    "routed-ntp": Case(services=[chronyd], terminal=True, extra=NTP_STAMPS),
    "routed-snmpv3": Case(services=[snmpd], terminal=True, extra=ID_BYTES + [
        (re.compile(r"\b(msgID|request ID) \d+"), r"\1 N"),
        (re.compile(r"Engine boots \d+, time \d+ s \(.*\)"), "Engine boots N, time N s (UPTIME)"),
    ]),
    "routed-listen": Case(role="server", partner=("client", SENDER), partner_after=True),
    "routed-listen-translated": Case(role="server", partner=("client", SENDER), partner_after=True,
                                     rules=TRANSLATED_AND_REMARKED,
                                     command="korrapin --listen 5000 --count 1 --echo"),
    "routed-stamp-translated": Case(rules=TRANSLATED_AND_REMARKED,
                                    partner=("server", "korrapin --listen 862 --reflect --count 1")),
    "routed-stamp-reflector": Case(role="server", partner_after=True,
                                   partner=("client", "korrapin -i 198.51.100.2 --probe stamp --tos af41 --count 1"),
                                   command="korrapin --listen 862 --reflect --count 1"),
    "routed-stamp-loss": Case(rules=THIRD_FORWARD_DROPPED,
                              partner=("server", "korrapin --listen 862 --reflect --wait 3 --quiet")),
    "link-responders": Case(network="link", services=[responders]),
    "link-ssdp": Case(network="link", services=[minissdpd, miniupnpd], terminal=True),
    "link-dhcp6": Case(network="link", services=[kea_dhcp6], terminal=True, extra=ID_BYTES + [
        (re.compile(r"transaction ID 0x[0-9a-f]+"), "transaction ID 0xID"),
        (re.compile(r"DUID-LL [0-9a-f:]{17}"), "DUID-LL MAC"),  # the link's addresses, which the system makes up
        (re.compile(r"fe80::[0-9a-f:]+%\d+"), "fe80::LINK"),
    ]),
    "link-gateway": Case(network="link", services=[miniupnpd_gateway], terminal=True,
                         command="printf 'y\\nn\\n' | korrapin -i 192.0.2.13 --probe natpmp --wait 2; "
                                 "printf 'y\\nn\\n' | korrapin -i 192.0.2.13 --probe pcp --wait 2",
                         extra=[(re.compile(r"epoch \d+ s"), "epoch N s")]),
    "routed-bmc": Case(services=[ipmi_sim], terminal=True,
                       command="printf 'y\\nn\\n' | korrapin -i 198.51.100.2 --probe ipmi --wait 2; "
                               "printf 'y\\nn\\n' | korrapin -i 198.51.100.2 --probe rmcp --wait 2",
                       extra=[(re.compile(r"\b(sequence|message tag) \d+"), r"\1 N")]),
    "routed-ike": Case(services=[charon], terminal=True, extra=ID_BYTES),
    # a gateway of its own, with no SA half open before the series
    "routed-ike-cookie": Case(services=[charon]),
    "link-wsd": Case(network="link", services=[wsdd("one", "11"), wsdd("two", "12")], terminal=True, extra=[
        (re.compile(r"MessageID urn:uuid:[0-9a-f-]+"), "MessageID urn:uuid:ID"),
        (re.compile(r"^(Korrapin: Message (Sent|Received): ).*"), r"\1XML"),  # its MessageIDs, and the hosts' own
    ]),
    "routed-gates": Case(services=[openvpn, caddy, openssl_dtls, freeradius, krb5kdc, xl2tpd, coturn], terminal=True,
                         command="; ".join("printf 'y\\nn\\n' | korrapin -i 198.51.100.2 --probe " +
                                           (gate if gate.startswith("-") else gate + " --wait 2") for gate in GATES)
                         .replace("--probe -p", "-p"),
                         # the server's reserved version, which stands anywhere in its list
                         extra=[(re.compile(r"^(Korrapin: Versions )0x[0-9a-f]{8} \(reserved\), "), r"\1"),
                                (re.compile(r", 0x[0-9a-f]{8} \(reserved\)"), ""),
                                (re.compile(r"\b(Certificate|ServerKeyExchange)(, message \d+,) \d+ bytes"),
                                 r"\1\2 N bytes"),
                                (re.compile(r"\b(identifier|tunnel ID|Tunnel ID) \d+"), r"\1 N"),
                                (re.compile(r"\btransaction ID 0x[0-9a-f]+"), "transaction ID 0xID"),
                                (re.compile(r"NONCE \"[^\"]*\""), 'NONCE "NONCE"')]),
    "routed-echo-hex": Case(services=[echo()], command="korrapin -i 198.51.100.2 -p 7000 --hex"),
    # the secret as the operator typed it
    "routed-radius-environment": Case(services=[freeradius], environment={"KORRAPIN_RADIUS_SECRET": "korrapin-secret"},
                                      extra=[(re.compile(r"\bidentifier \d+"), "identifier N")]),
    "link-mdns": Case(network="link", services=[avahi], terminal=True, extra=ID_BYTES),
    "link-netbios": Case(network="link", services=[nmbd], terminal=True, extra=ID_BYTES + [
        (re.compile(r"transaction ID 0x[0-9a-f]+"), "transaction ID 0xID")]),
    "link-llmnr": Case(network="link", services=[llmnrd], terminal=True, extra=ID_BYTES),
    "link-dhcp": Case(network="link", services=[dnsmasq_dhcp], terminal=True, extra=[
        (re.compile(r"xid 0x[0-9a-f]{8}"), "xid 0xID"),
        (re.compile(r"chaddr [0-9a-f:]{17}"), "chaddr MAC"),  # the client link's address, which the system makes up
    ]),
    "routed-echo-path-known": Case(services=[echo()], command=(
        "printf 'y\\nn\\n' | korrapin -i 198.51.100.2 -p 7000 --dont-fragment --size 1400 --wait 2 >/dev/null; "
        "printf 'y\\nn\\n' | korrapin -i 198.51.100.2 -p 7000 --dont-fragment --size 1400 --wait 2")),
    "routed-echo-way": Case(services=[echo()], command=(
        "korrapin -i 198.51.100.2 -p 7000 --source 192.0.2.2 --source-port 5000 --ttl 9 --tos ef --dont-fragment "
        "--interface c0 --wait 2")),
    "routed-echo-captured": Case(services=[echo()], command="korrapin -i 198.51.100.2 -p 7000 --tos ef",
                                 partner=("server", "tcpdump -l --immediate-mode -n -v -i s0 udp port 7000"),
                                 partner_ready="listening on", partner_shown=True,
                                 extra=[(re.compile(r"^\d\d:\d\d:\d\d\.\d+ "), ""),  # the capture's time of day
                                        (re.compile(r"\bid \d+"), "id N")]),
    "routed-echo6": Case(services=[echo6], command="korrapin -i 2001:db8:2::2 -p 7000"),
}


class Network:
    """A network of namespaces of this run's own, up until closed."""

    def __init__(self, kind, tag):
        self.script = os.path.join(HERE, "routed-network" if kind == "routed" else "link-network")
        self.tag = tag
        self.up = subprocess.run(["sh", self.script, "up", tag], stderr=subprocess.DEVNULL).returncode == 0

    def name(self, role):
        return "korrapin-%s-%s" % (role, self.tag)

    def close(self):
        subprocess.run(["sh", self.script, "down", self.tag])


def listening(network, role, address, port):
    """Whether a UDP socket of the namespace is bound to the address and port."""
    if ":" in address:
        packed = "".join(word[::-1].hex().upper() for word in
                         (socket.inet_pton(socket.AF_INET6, address)[at:at + 4] for at in range(0, 16, 4)))
        table = "/proc/net/udp6"
    else:
        packed = socket.inet_aton(address)[::-1].hex().upper()
        table = "/proc/net/udp"
    wanted = "%s:%04X " % (packed, port)
    text = subprocess.run(["ip", "netns", "exec", network.name(role), "cat", table], capture_output=True,
                          text=True).stdout
    return wanted in text


def wait_until(ready, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if ready():
            return True
        time.sleep(0.05)
    return ready()


class Run:
    """A command of a block and what the block shows of its run."""

    def __init__(self, command):
        self.command = command
        self.lines = []
        self.status = None


def runs_of(block, names):
    """The block's commands, each with the lines of its output and its status, and the case of each."""
    runs = []
    if not any(line.startswith("$ ") for line in block):
        run = Run(CASES[names[0]].command)
        run.lines = ["..."] + block + ["..."]
        return [(names[0], run)]
    for line in block:
        if line.startswith("$ "):
            runs.append(Run(line[2:]))
        elif line.startswith("[exit status ") and runs:
            runs[-1].status = int(line[len("[exit status "):-1])
        elif runs:
            runs[-1].lines.append(line)
    return [(names[min(index, len(names) - 1)], run) for index, run in enumerate(runs)]


def examples(source):
    """Every marked example: (file, line, names, block), a block in a list item without its indent."""
    found = []
    for name in DOCUMENTS:
        with open(os.path.join(source, name)) as text:
            lines = text.read().split("\n")
        for at, line in enumerate(lines):
            mark = MARK.match(line.strip())
            if not mark:
                continue
            names = mark.group(1).split(", ")
            indent = len(line) - len(line.lstrip())
            if at + 1 >= len(lines) or not lines[at + 1].strip().startswith("```"):
                found.append((name, at + 1, names, None))
                continue
            end = at + 2
            while end < len(lines) and not lines[end].strip().startswith("```"):
                end += 1
            found.append((name, at + 1, names, [line[indent:] for line in lines[at + 2:end]]))
    return found


def normal(line, rules):
    # a case's own rules first: they know the figures that the common ones would cut up
    for pattern, placeholder in rules + RULES:
        line = pattern.sub(placeholder, line)
    # and trailing blanks, which a document's lines don't keep
    return line.rstrip()


def compare(shown, real, rules, terminal=False):
    """Where the block's lines and the run's differ, or None. A block without
    `...` is the whole run; in one with it, the runs of lines between the
    `...` lines are found in order, the first at the start unless a `...`
    stands there. On a terminal both streams are one: a line marked
    [stderr] is found as it is."""
    if terminal:
        shown = [line[len("[stderr] "):] if line.startswith("[stderr] ") else line for line in shown]
    while shown and shown[-1] == "":
        shown = shown[:-1]
    while real and real[-1].strip() == "":
        real = real[:-1]
    shown = [normal(line, rules) for line in shown]
    real = [normal(line, rules) for line in real]
    if "..." not in shown:
        return None if shown == real else first_difference(shown, real, 0)
    pieces, piece = [], []
    for line in shown + ["..."]:
        if line == "...":
            pieces.append(piece)
            piece = []
        else:
            piece.append(line)
    if real[:len(pieces[0])] != pieces[0]:
        return first_difference(pieces[0], real, 0)
    at = len(pieces[0])
    for piece in pieces[1:]:
        starts = range(at, len(real) - len(piece) + 1)
        found = next((start for start in starts if real[start:start + len(piece)] == piece), None)
        if found is None:
            return "these lines are not in the run, in order, after its line %d:\n  %s" % (at, "\n  ".join(piece))
        at = found + len(piece)
    return None


def first_difference(piece, real, start):
    for offset, line in enumerate(piece):
        got = real[start + offset] if start + offset < len(real) else "<the run's end>"
        if line != got:
            return "line %d of the run:\n  shown: %r\n  ran:   %r" % (start + offset + 1, line, got)
    return "the run goes on after the shown lines: %r" % real[start + len(piece)]


def environment(bindir):
    env = dict(os.environ)
    env["PATH"] = bindir + ":" + env.get("PATH", "")
    env["LC_ALL"] = "C"
    return env


def in_namespace(network, role, command):
    return ["ip", "netns", "exec", network.name(role), "bash", "-c", command]


def on_terminal(argv, env, cwd, answers, seconds=30):
    """Runs the command on a pseudo-terminal, typing each answer once the prompt before it is on the screen."""
    import pty
    pid, master = pty.fork()
    if pid == 0:
        os.closerange(3, os.sysconf("SC_OPEN_MAX"))  # the program's socket is its first descriptor, as it shows
        os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    screen = b""
    deadline = time.monotonic() + seconds
    typed = 0
    while time.monotonic() < deadline:
        if typed < len(answers) and screen.count(b"(Y or N) ") > typed:
            os.write(master, answers[typed].encode())
            typed += 1
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            screen += chunk
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return screen.decode(errors="replace").replace("\r\n", "\n"), os.waitstatus_to_exitcode(status)


def run_case(name, case, blocks, program, responder, tag, show):
    """Runs the case's examples on a network of its own; the faults found."""
    faults = []
    dir = tempfile.mkdtemp(prefix="korrapin-docs-%s-" % name) + "/"
    bindir = dir + "bin"
    os.makedirs(bindir)
    os.symlink(program, bindir + "/korrapin")
    env = environment(bindir)
    env.update(case.environment)
    network = Network(case.network, tag)
    dir_network[dir] = network
    daemons = []
    try:
        if not network.up:
            return ["%s: the network of namespaces did not come up" % name]
        if case.rules:
            write(dir, "router.nft", "table inet korrapin_case {\n" + case.rules + "}\n")
            subprocess.run(["ip", "netns", "exec", network.name("router"), "nft", "-f", dir + "router.nft"], check=True)
        services = []
        for make in case.services:
            made = make(dir, program, responder)
            services += made if isinstance(made, list) else [made]
        missing = [service.needs for service in services if shutil.which(service.needs) is None]
        if missing:
            print("%s: not run again: %s is not installed" % (name, missing[0]))
            return []
        for index, service in enumerate(services):
            log = open(dir + "daemon-%d.log" % index, "w")
            daemons.append(subprocess.Popen(["ip", "netns", "exec", network.name(service.role)] + service.argv,
                                            stdout=log, stderr=subprocess.STDOUT, cwd=dir))
        for index, service in enumerate(services):
            log = dir + "daemon-%d.log" % index
            if not wait_until(lambda: service.ready in open(log).read() if service.ready else
                              listening(network, service.role, service.address, service.port), 10):
                return ["%s: %s is not ready\n%s" % (name, service.argv[0], open(log).read())]
            if service.after:
                service.after()
        for file, line, run in blocks:
            command = run.command.replace("build/korrapin", "korrapin")
            out, status = execute(network, case, command, env, dir)
            if show:
                print("== %s:%d %s\n$ %s\n%s[exit status %d]" % (file, line, name, run.command, out, status))
            fault = compare(run.lines, out.split("\n"), case.extra, case.terminal)
            if fault:
                faults.append("%s:%d (%s): $ %s\n%s" % (file, line, name, run.command, fault))
            if run.status is not None and status != run.status:
                faults.append("%s:%d (%s): $ %s\nexit status %d, shown %d" % (file, line, name, run.command, status,
                                                                              run.status))
    finally:
        for daemon in daemons:
            daemon.terminate()
            try:
                daemon.wait(5)
            except subprocess.TimeoutExpired:
                daemon.kill()
        network.close()
        shutil.rmtree(dir, ignore_errors=True)
    return faults


def execute(network, case, command, env, dir):
    """Runs the documented command where the case says, with its partner; its output and status.
    A command that asks answers Y, then N, as an operator would."""
    argv = in_namespace(network, case.role, command)
    if case.terminal:
        # answers typed at the prompts, unless the command pipes its own
        return on_terminal(argv, env, dir, [] if "| korrapin" in command else ["y\n", "n\n"])
    partner, log = None, dir + "partner.log"
    if case.partner and not case.partner_after:
        partner = start_partner(network, case, env, dir, log)
    documented = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.PIPE,
                                  env=env, cwd=dir)
    if case.partner and case.partner_after:
        port = int(re.search(r"--listen (\d+)", command).group(1))
        wait_until(lambda: listening(network, case.role, "0.0.0.0", port), 10)
        role, line = case.partner
        subprocess.run(in_namespace(network, role, line), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                       cwd=dir, timeout=30, stdin=subprocess.DEVNULL)
    try:
        out, _ = documented.communicate(b"y\nn\n", timeout=60)
    except subprocess.TimeoutExpired:
        documented.kill()
        out, _ = documented.communicate()
    out = out.decode(errors="backslashreplace")
    if partner:
        time.sleep(0.2)
        partner.send_signal(signal.SIGINT)
        try:
            partner.wait(10)
        except subprocess.TimeoutExpired:
            partner.kill()
            partner.wait()
        if case.partner_shown:
            out += open(log).read()
    return out, documented.returncode


def start_partner(network, case, env, dir, log):
    """Starts the case's partner and waits until it listens (at its --listen port, or as its log says)."""
    role, line = case.partner
    partner = subprocess.Popen(in_namespace(network, role, "exec " + line), stdout=open(log, "w"),
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env, cwd=dir)
    listen = re.search(r"--listen (\d+)", line)
    if listen:
        wait_until(lambda: listening(network, role, "0.0.0.0", int(listen.group(1))), 10)
    else:
        wait_until(lambda: case.partner_ready in open(log).read(), 10)
        time.sleep(0.3)  # a capture runs a little after it says so
    return partner


def respond(address, port, text, delay, drop):
    """A responder for the cases: answers each datagram with TEXT-N (or itself, with TEXT empty)
    after the delay, and drops every DROPth."""
    sock = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.bind((address, port))
    count = 0
    while True:
        data, sender = sock.recvfrom(65536)
        count += 1
        if drop and count % drop == 0:
            continue
        time.sleep(delay)
        sock.sendto(("%s-%d" % (text, count)).encode() if text else data, sender)


# The comparison's own cases: what it must let through, and what it must catch.
# Each is (what, the block's lines, the run's lines, the case's rules, on a terminal, whether they match).
SELF_CASES = [
    ("the same run", ["a", "b"], ["a", "b", ""], [], False, True),
    ("a line the program no longer prints", ["a", "b"], ["a", "c"], [], False, False),
    ("a whole run that goes on", ["a", "b"], ["a", "b", "c"], [], False, False),
    ("a whole run that stops short", ["a", "b", "c"], ["a", "b"], [], False, False),
    ("pieces in order", ["...", "b", "...", "d"], ["a", "b", "c", "d", "e"], [], False, True),
    ("pieces out of order", ["...", "d", "...", "b"], ["a", "b", "c", "d"], [], False, False),
    ("a piece whose lines are apart", ["...", "b", "d"], ["a", "b", "c", "d"], [], False, False),
    ("a first piece not at the start", ["b", "..."], ["a", "b"], [], False, False),
    ("trailing blanks", ["Korrapin: Socket # 3 opened ..."], ["Korrapin: Socket # 3 opened ... "], [], False, True),
    ("round trips and durations", ["x 0.171/0.361/0.448/0.112 ms, 1.805 s"], ["x 0.2/0.251/0.5/0.010 ms, 1.819 s"],
     [], False, False),
    ("round trips and durations, three decimals", ["x 0.171/0.361/0.448/0.112 ms, 1.805 s"],
     ["x 0.211/0.229/0.250/0.015 ms, 1.819 s"], [], False, True),
    ("a negative offset", ["offset=0.000016s"], ["offset=-0.000031s"], [], False, True),
    ("a loss", ["6 sent, 4 answered, 33.3% lost"], ["6 sent, 5 answered, 16.7% lost"], [], False, False),
    ("an address is no figure", ["from 198.51.100.2 - Port 53"], ["from 198.51.100.3 - Port 53"], [], False, False),
    ("a service's port is kept", ["to 198.51.100.2 - Port 7000..."], ["to 198.51.100.2 - Port 7001..."], [], False,
     False),
    ("the system's ports are set aside", ["port=38438 addr=", "\"port\":38677}", "- Port 61030,"],
     ["port=55570 addr=", "\"port\":48433}", "- Port 61506,"], [], False, True),
    ("time stamps", ["sent 2026-12-17 23:02:35.960648 UTC", "\"time\":\"2026-12-17T20:13:37.069537Z\""],
     ["sent 2027-01-04 20:30:08.129778 UTC", "\"time\":\"2027-01-04T20:27:23.165295Z\""], [], False, True),
    ("identifiers", ["ID 0x9cd8, session 0x046a, SPI 0x582c86e991557c1b", "\"id\":26438"],
     ["ID 0x1234, session 0xf593, SPI 0x46942ef2ad1068b0", "\"id\":4660"], [], False, True),
    ("an SPI of zeros says something", ["responder SPI 0x0000000000000000"], ["responder SPI 0x582c86e991557c1b"], [],
     False, False),
    ("an NTP time stamp's hex digits are no figure", ["transmit timestamp 0xeece6fd6.d483e78f"],
     ["transmit timestamp 0xeee67fd0.213013fa"], NTP_STAMPS, False, True),
    ("a DNS message's ID bytes", ["Korrapin: Message Sent: \\x9C\\xD8\\x01"], ["Korrapin: Message Sent: "],
     DNS_BYTES, False, True),
    ("jq's short figures", ["1\t0.27", "{\"min\":0.177,\"mdev\":0.083}", "0.01"],
     ["1\t0.163", "{\"min\":0.163,\"mdev\":0}", "-0.004"], JQ_FIGURES, False, True),
    ("jq's sequence numbers are kept", ["1\t0.27"], ["2\t0.27"], JQ_FIGURES, False, False),
    ("standard error on a terminal", ["a", "[stderr] getsockname: WSAEINVAL"], ["a", "getsockname: WSAEINVAL"], [],
     True, True),
    ("standard error is marked, not made up", ["a", "[stderr] getsockname: WSAEINVAL"], ["a", "getsockname: WSAEINVAL"],
     [], False, False),
]


def self_test():
    """Holds the comparison to its own cases; the number of those it got wrong."""
    wrong = 0
    for what, shown, real, rules, terminal, matches in SELF_CASES:
        fault = compare(shown, real, rules, terminal)
        if (fault is None) != matches:
            wrong += 1
            print("%s: %s" % (what, fault or "matched, and should not have"))
    print("%d of the comparison's cases wrong" % wrong)
    return 1 if wrong else 0


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) >= 2 and sys.argv[1] == "--respond":
        respond(sys.argv[2], int(sys.argv[3]), sys.argv[4], float(sys.argv[5]), int(sys.argv[6]))
        return 0
    program, responder, source = (os.path.abspath(word) for word in sys.argv[1:4])
    show = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--show" else None
    if os.geteuid() != 0 or subprocess.run(["ip", "netns", "list"], capture_output=True).returncode != 0:
        print("this process may not make network namespaces")
        return 77
    faults, by_case = [], {}
    for file, line, names, block in examples(source):
        unknown = [name for name in names if name not in CASES]
        if unknown:
            faults.append("%s:%d: no case is named %s" % (file, line, unknown[0]))
        elif block is None:
            faults.append("%s:%d: the mark of %s stands before no fenced block" % (file, line, names[0]))
        elif block and not any(l.startswith("$ ") for l in block) and CASES[names[0]].command is None:
            faults.append("%s:%d: the block shows no command and %s gives none" % (file, line, names[0]))
        else:
            for name, run in runs_of(block, names):
                if CASES[name].unavailable:
                    print("%s:%d (%s) not run again: %s" % (file, line, name, CASES[name].unavailable))
                else:
                    by_case.setdefault(name, []).append((file, line, run))
    for name in CASES:
        if name not in by_case and not CASES[name].unavailable:
            faults.append("the case %s marks no example" % name)
    if show:
        by_case = {show: by_case[show]}
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = [pool.submit(run_case, name, CASES[name], blocks, program, responder,
                               "d%d%d" % (os.getpid() % 10000, index), show)
                   for index, (name, blocks) in enumerate(sorted(by_case.items()))]
        for result in results:
            faults += result.result()
    for fault in faults:
        print(fault + "\n")
    print("%d examples of %d cases run again, %d faults" % (sum(len(b) for b in by_case.values()), len(by_case),
                                                           len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
