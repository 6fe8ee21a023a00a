#pragma once

#include "kit/net/Endpoint.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

namespace kit::net {

// Asio's endpoints as kit's; an IPv4 address mapped into IPv6 reads as plain IPv4.
template <typename AsioEndpoint> Endpoint endpointOf(const AsioEndpoint& endpoint)
{
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return Endpoint { address.to_string(), endpoint.port() };
}

} // namespace kit::net
