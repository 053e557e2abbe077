#!/bin/sh
# Stands for a GoogleTest binary in DiscoverSuitesTest.cmake: --gtest_output=json:FILE gets the
# listing named by FAKE_GTEST_JSON.
for arg in "$@"; do
  case "$arg" in
    --gtest_output=json:*) cp "$FAKE_GTEST_JSON" "${arg#--gtest_output=json:}" ;;
  esac
done
