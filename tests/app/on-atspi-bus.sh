#!/bin/sh
# Runs a test as a screen reader would see it: on a virtual X display with a
# session bus and the accessibility bus (at-spi2-core), so that Qt hands the
# program's accessibility events on. Run through xvfb-run and dbus-run-session:
#   xvfb-run -a dbus-run-session -- on-atspi-bus.sh TEST [ARGS...]
launcher=/usr/libexec/at-spi-bus-launcher
"$launcher" --launch-immediately >/dev/null 2>&1 &
pid=$!
tries=0
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 50 ]; then
        echo "the accessibility bus did not start" >&2
        kill "$pid" 2>/dev/null
        exit 1
    fi
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId \
        >/dev/null 2>&1 # a round trip on the session bus paces the loop
done
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PICTAVON_ATSPI_BUS=1 "$@"
status=$?
kill "$pid" 2>/dev/null
exit $status
