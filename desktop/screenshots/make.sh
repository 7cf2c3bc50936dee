#!/bin/sh
# The AppStream screenshots (published beside the homepage under the names the
# metainfo gives), rendered by the program itself from its start-up panorama.
#   desktop/screenshots/make.sh [ORBEL]    (default build/test/app/orbel)
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
orbel=${1:-$root/build/test/app/orbel}
pano=$root/resources/pictures/IMG_STARTUP.jpg
render() { xvfb-run -a -s "-screen 0 1920x1080x24" "$orbel" --render "$@"; }
render "$root/desktop/screenshots/outside.jpg" --width 1280 --height 720 "$pano"
render "$root/desktop/screenshots/inside.jpg" --width 1280 --height 720 --size 1024 --yaw 180 --pitch 25 "$pano"
