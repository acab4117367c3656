#!/usr/bin/env bash
# A WebDAV server over HTTPS on 127.0.0.1 for the HTTP client's tests, on both builds
# (the Windows test programs run under Wine and cannot start it themselves).
#   dav-server.sh start DIR   makes DIR: an authority (ca.pem) and the server's certificate
#                             it signed (for localhost and 127.0.0.1), another authority
#                             (other-ca.pem), a user, the server, started; then DIR/url
#                             holds "https://localhost:PORT/dav/" (Basic authentication);
#                             /dav-digest/ is the same with Digest
#   dav-server.sh stop DIR    stops it and removes DIR
# With apache2 or its modules missing, start leaves no DIR/url and the tests skip.
set -uo pipefail
action=${1:?start or stop}
dir=${2:?directory}
apache=/usr/sbin/apache2
modules=/usr/lib/apache2/modules
user=sauvegarde
password='Tr3s-secret du cabinet'

stop() {
  if [ -f "$dir/run/httpd.pid" ]; then
    pid=$(cat "$dir/run/httpd.pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null
  fi
  rm -rf "$dir"
}

if [ "$action" = stop ]; then stop; exit 0; fi

stop
needed="mpm_event authz_core authn_core authn_file auth_basic auth_digest authz_user dav dav_fs ssl"
[ -x "$apache" ] || { echo "apache2 is not installed: the HTTP tests skip"; exit 0; }
for m in $needed; do
  [ -r "$modules/mod_$m.so" ] || { echo "mod_$m is missing: the HTTP tests skip"; exit 0; }
done
mkdir -p "$dir"/{www/dav,www/dav-digest,lock,run,logs} || exit 1
cd "$dir" || exit 1
ext=$(mktemp)
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$ext"
{
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca-key.pem -out ca.pem \
    -days 2 -subj "/CN=Autorite de test" &&
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other-key.pem \
    -out other-ca.pem -days 2 -subj "/CN=Autre autorite" &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout key.pem -out server.csr \
    -subj /CN=localhost &&
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out cert.pem -days 2 \
    -extfile "$ext" &&
  printf '%s' "$password" | htpasswd -c -i -B -C 4 htpasswd "$user" &&
  # htdigest only asks on a terminal: its line is user:realm:MD5(user:realm:password).
  printf '%s:%s:%s\n' "$user" Sauvegardes \
    "$(printf '%s:Sauvegardes:%s' "$user" "$password" | openssl md5 -r | sed 's/ .*//')" >htdigest
} >logs/setup.log 2>&1 || { rm -f "$ext"; echo "setup failed:"; cat logs/setup.log; exit 1; }
rm -f "$ext"
chmod 755 "$dir"
chmod 644 htpasswd htdigest
account=""
if [ "$(id -u)" = 0 ]; then
  # As root the server's children run as www-data, which must write the DAV directory.
  account="User www-data
Group www-data"
  chown www-data:www-data www www/dav www/dav-digest lock
fi

for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  {
    echo "ServerRoot \"$dir\""
    echo "ServerName localhost"
    echo "PidFile \"$dir/run/httpd.pid\""
    echo "DefaultRuntimeDir \"$dir/run\""
    echo "Mutex file:$dir/run default"
    echo "ErrorLog \"$dir/logs/error.log\""
    echo "LogLevel warn"
    for m in $needed; do echo "LoadModule ${m}_module $modules/mod_$m.so"; done
    echo "$account"
    echo "Listen 127.0.0.1:$port https"
    echo "StartServers 1
ServerLimit 2
ThreadsPerChild 8
MaxRequestWorkers 16
Timeout 30
LimitRequestBody 0"
    echo "DocumentRoot \"$dir/www\""
    echo "DAVLockDB \"$dir/lock/DAVLock\""
    echo "<Directory />
  Require all denied
</Directory>
<Directory \"$dir/www\">
  Require all granted
</Directory>
<Location \"/dav/\">
  Dav On
  AuthType Basic
  AuthName \"Sauvegardes\"
  AuthBasicProvider file
  AuthUserFile \"$dir/htpasswd\"
  Require valid-user
</Location>
<Location \"/dav-digest/\">
  Dav On
  AuthType Digest
  AuthName \"Sauvegardes\"
  AuthDigestProvider file
  AuthUserFile \"$dir/htdigest\"
  Require valid-user
</Location>
<VirtualHost 127.0.0.1:$port>
  SSLEngine on
  SSLCertificateFile \"$dir/cert.pem\"
  SSLCertificateKeyFile \"$dir/key.pem\"
</VirtualHost>"
  } >httpd.conf
  if "$apache" -f "$dir/httpd.conf" -k start >>logs/setup.log 2>&1; then
    for _ in $(seq 200); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "https://localhost:$port/dav/" >url
        exit 0
      fi
      sleep 0.05
    done
  fi
  [ -f run/httpd.pid ] && kill "$(cat run/httpd.pid)" 2>/dev/null
  sleep 0.2
done
echo "apache2 did not start:"
cat logs/setup.log logs/error.log 2>/dev/null
exit 1
