# Debian packages (CPack, DEB generator); tools/package.sh makes them.
