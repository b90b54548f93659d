# SPDX-License-Identifier: GPL-3.0-or-later
# The hardening a Debian package is built with (dpkg-buildflags with
# hardening=+all on amd64), for Release builds: a program that keys a
# transmitter for hours should be as hard to turn as the distribution's
# own. The sanitizer, thread and fuzz builds stay as they are: the
# sanitizers bring their own checks and -D_FORTIFY_SOURCE clashes with them.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(VARNO_SANITIZE STREQUAL "" AND NOT VARNO_FUZZ)
  set(release "$<CONFIG:Release>")
  add_compile_options(
    "$<${release}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    "$<${release}:-fstack-protector-strong;-fstack-clash-protection>"
    "$<${release}:-Wformat;-Werror=format-security>")
  # Control-flow protection (Intel CET) exists on x86 only.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options("$<${release}:-fcf-protection>")
  endif()
  add_link_options("$<${release}:LINKER:-z,relro,-z,now>")
  unset(release)
endif()
