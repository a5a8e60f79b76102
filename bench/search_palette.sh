#!/usr/bin/env bash
# The command box's one search: single-client p99 of GET /api/v1/search at the scale clinic
# (`--seed scale`, 100,000 customers) for what the front desk types — the commonest surnames,
# phone prefixes, real record codes, diagnoses and stock names — beside the Beast hello-world;
# then, in Chromium on the demo clinic, keystroke to painted results (median). Printed, never
# asserted.
set -euo pipefail
source "$(dirname "$0")/lib/service.sh" "${1:-build}"
start_service 100000
echo "scale clinic ready in $seed_seconds s (seeding, when not kept from earlier today, included)"
start_hello

urlencode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1"; }
# How many hits of each group, "customers/pets/appointments/records/stock".
groups() {
  curl -sf "$base/api/v1/search?q=$(urlencode "$1")" -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" |
    python3 -c 'import json, sys; a = json.load(sys.stdin); print("/".join(str(len(a[k])) for k in ("customers", "pets", "appointments", "records", "stockItems")))'
}

# Record codes as staff read them off the screen: the first eight characters of real ids.
mapfile -t codes < <(curl -sf "$base/api/v1/provider/medical-records?size=3" -H "Authorization: Bearer $access" \
  -H "X-Provider-Id: $clinic" | python3 -c 'import json, sys; [print(r["id"][:8].upper()) for r in json.load(sys.stdin)["items"]]')

read -r hello_p99 _ <<<"$(p99 "$hello")"
printf '%-28s %12s %22s %s\n' "query (1 client)" "p99" "hits c/p/a/r/s" "non-2xx"
printf '%-28s %9.2f ms\n' "beast hello-world" "$hello_p99"
worst=0
for q in "nguyen" "nguyen van" "tran thi" "le" "pham minh" "hoang" "nguyen thi anh" \
         "09" "0903" "0912 34" "+84 90" "${codes[@]}" "viem" "tiem phong" "vaccine" "thuoc ma 12"; do
  read -r ms failed <<<"$(p99 -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" "$base/api/v1/search?q=$(urlencode "$q")")"
  printf '%-28s %9.2f ms %22s %s\n' "\"$q\"" "$ms" "$(groups "$q")" "${failed:-0}"
  worst=$(awk -v a="$worst" -v b="$ms" 'BEGIN { print (b > a) ? b : a }')
done
echo "worst p99 $worst ms (goal: each query p99 <= 30 ms at 100,000 customers)"
stop_service

# Chromium on the demo clinic, the portal served by the service at the address the portal's build
# names (port 8080, which the end-to-end scenarios share: hence their lock).
exec 9>/tmp/ternova-e2e.lock
flock 9
launch_service "$work/demo.log" --data "$work/demo-data" --seed demo --portal "$build/portal" --port 8080
# The page starts signed in: a token pair and user as the sign-in screen would have stored them.
id_token=$(curl -sf -X POST "$base/gsi/credential" -H 'content-type: application/json' \
  -d '{"email":"owner@demo.test","client_id":"bench-web.apps.local"}' | sed -E 's/.*"credential":"([^"]+)".*/\1/')
signed_in=$(curl -sf -X POST "$base/api/v1/auth/google" -H 'content-type: application/json' -d "{\"idToken\":\"$id_token\"}")
node "$(dirname "$0")/search_palette.mjs" "$base" "$signed_in"
