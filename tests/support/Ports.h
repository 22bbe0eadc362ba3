#pragma once
// UDP ports as other programs on this machine hold them.
#include <cstdint>

// Another program holding a UDP port on any address, for as long as it lives.
class PortHolder {
  public:
    // port 0: one the system picks.
    explicit PortHolder(uint16_t port);
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    bool bound() const { return bound_; }
    uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    bool bound_ = false;
    uint16_t port_ = 0;
};

// A UDP port that was free a moment ago: bound once by the system's choice,
// then released.
uint16_t FreeUdpPort();

// Whether some socket of this machine is bound to the UDP port, read from
// /proc so that looking does not take the port away from anybody.
bool UdpPortBound(uint16_t port);
