"""GDAL's command-line programs as the tests run them, to make files as other programs write them."""

import shutil
import subprocess

import pytest


def ogr2ogr(*args):
    """Runs ogr2ogr quietly with the given arguments; fails the test when it is missing or fails."""
    tool = shutil.which('ogr2ogr')
    if not tool:
        pytest.fail('ogr2ogr (Debian gdal-bin) is needed: scripts/deps installs it')
    subprocess.run([tool, '-q', *args], check=True, capture_output=True)
