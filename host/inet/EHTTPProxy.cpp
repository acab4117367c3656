#include "host/inet/EHTTPProxy.h"

#include "host/inet/EProxyFileHTTP.h"

EHTTPProxy::EHTTPProxy(bool load) {
    if (load) EProxyFileHTTP().Read(*this);
}

void EHTTPProxy::Clear() {
    Host.Empty();
    Port = 0;
    UserName.Empty();
    Password.Empty();
}
