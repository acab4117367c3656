#include "host/inet/EFTPProxy.h"

#include "host/inet/EProxyFileFTP.h"

EFTPProxy::EFTPProxy(bool load) {
    if (load) EProxyFileFTP().Read(*this);
}

void EFTPProxy::Clear() {
    Host.Empty();
    Port = 0;
    UserName.Empty();
    Password.Empty();
    Mode = 0;
    Type = 0;
}
