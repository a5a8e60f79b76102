#!/usr/bin/env bash
# Initial JavaScript of the portal's sign-in route after Brotli, against its 60 KB budget.
# Builds the portal once into a scratch folder with a chunk manifest, then measures.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d /tmp/ternova-bundle-XXXXXX)
trap 'rm -rf "$out"' EXIT
(cd portal && npx vite build --manifest --sourcemap --logLevel error --outDir "$out")
node bench/portal_bundle.mjs "$out"
