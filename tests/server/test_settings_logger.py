"""Server settings (environment, ini file, defaults) and the server logger."""

import os
import subprocess
import sys

import pytest

from velm import _core as velm
from velm import _server as server

# What a child keeps of this environment: the search paths, and the sanitizer runtime and its
# options when the suite runs under them (a child without them cannot load the modules).
CHILD_ENV = ("PYTHONPATH", "PATH", "QT_QPA_PLATFORM",
             "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC")

SETTINGS = """
from velm import _server as server
s = server.VlmServerSettings()
s.load()
print(repr((s.projectFile(), s.maxThreads(), s.parallelRendering(), s.cacheSize(), int(s.logLevel()),
            s.logFile(), s.logStderr(), s.maxCacheLayers(), bool(s.iniFile()))))
"""


def run_settings(env, tmp_path):
    full = {k: v for k, v in os.environ.items() if k in CHILD_ENV}
    full.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"), **env)
    out = subprocess.run([sys.executable, "-c", SETTINGS], env=full, capture_output=True, text=True, check=True)
    return eval(out.stdout)


def test_environment_then_ini_file_then_defaults(tmp_path):
    ini = tmp_path / "server.ini"
    ini.write_text("[General]\nVELM_SERVER_MAX_THREADS=3\nVELM_PROJECT_FILE=/from/ini.vlm\n"
                   "VELM_SERVER_CACHE_SIZE=8589934592\n")
    defaults = run_settings({}, tmp_path)
    assert defaults[0] == "" and defaults[2] is False and defaults[4] == 1 and defaults[8] is False
    from_ini = run_settings({"VELM_SERVER_INI_FILE": str(ini)}, tmp_path)
    assert from_ini[:4] == ("/from/ini.vlm", 3, False, 8589934592) and from_ini[8] is True
    from_env = run_settings({"VELM_SERVER_INI_FILE": str(ini), "VELM_PROJECT_FILE": "/from/env.vlm",
                             "VELM_SERVER_PARALLEL_RENDERING": "true", "VELM_SERVER_LOG_LEVEL": "2",
                             "VELM_SERVER_LOG_STDERR": "1"}, tmp_path)
    assert from_env[:3] == ("/from/env.vlm", 3, True) and from_env[4] == 2 and from_env[6] is True
    # the default configuration folder's ini file is read when none is named
    (tmp_path / "config" / "velm").mkdir(parents=True)
    (tmp_path / "config" / "velm" / "velm_server.ini").write_text("[General]\nVELM_SERVER_MAX_CACHE_LAYERS=7\n")
    assert run_settings({}, tmp_path)[7] == 7


def test_settings_object(monkeypatch):
    s = server.VlmServerSettings()
    assert s.load("") is False and s.load("NOT_A_SETTING") is False
    monkeypatch.setenv("VELM_PROJECT_FILE", "/a.vlm")
    before = server.VlmServerSettings(s)
    assert s.load() is None and s.projectFile() == "/a.vlm"
    assert before.projectFile() == ""
    monkeypatch.setenv("VELM_PROJECT_FILE", "/b.vlm")
    assert s.load("VELM_PROJECT_FILE") is True and s.projectFile() == "/b.vlm"
    assert isinstance(s.logLevel(), velm.Velm.MessageLevel)
    assert isinstance(s.cacheSize(), int)


def test_logger_writes_its_levels_to_the_file(tmp_path):
    log = tmp_path / "server.log"
    logger = server.VlmServerLogger()
    assert logger is not server.VlmServerLogger.instance()
    assert server.VlmServerLogger.instance() is server.VlmServerLogger.instance()
    logger.setLogFile(str(log))
    logger.setLogLevel(velm.Velm.Warning)
    assert logger.logLevel() == velm.Velm.Warning
    logger.logMessage("hidden", "Tag", velm.Velm.Info)
    logger.logMessage("shown", "Tag", velm.Velm.Critical)
    logger.setLogFile()
    lines = log.read_text().splitlines()
    assert len(lines) == 1 and lines[0].endswith("CRITICAL [Tag] shown")
    assert "m" in logger.formatLogMessage("m", "t")
    with pytest.raises(TypeError):
        logger.logMessage("m", "t")
    with pytest.raises(TypeError):
        logger.receivers(1)


def test_python_logger_reimplements_log_message(tmp_path):
    seen = []
    log = tmp_path / "python.log"

    class Collect(server.VlmServerLogger):
        def logMessage(self, message, tag, level):
            seen.append((message, tag, level))
            server.VlmServerLogger.logMessage(self, message.upper(), tag, level)  # the library's writing

    collector = Collect()
    collector.setLogFile(str(log))
    collector.setLogLevel(velm.Velm.Info)
    collector.logMessage("direct", "T", velm.Velm.Info)
    collector.setLogFile("")
    assert seen == [("direct", "T", velm.Velm.Info)]
    assert log.read_text().strip().endswith("INFO [T] DIRECT")


def test_log_to_stderr(tmp_path):
    code = ("from velm import _server as server\n"
            "s = server.VlmServer()\n"
            "s.handleRequest(server.VlmBufferServerRequest('http://h/?SERVICE=NONE'), server.VlmBufferServerResponse())\n")
    env = {k: v for k, v in os.environ.items() if k in CHILD_ENV}
    env.update(HOME=str(tmp_path), VELM_SERVER_LOG_STDERR="1", VELM_SERVER_LOG_LEVEL="0")
    err = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True).stderr
    assert "INFO [Server] Request GET SERVICE=NONE" in err


def test_requests_are_logged_without_their_query(vlm_server, handle, tmp_path):
    log = tmp_path / "requests.log"
    vlm_server.putenv("VELM_SERVER_LOG_FILE", str(log))
    vlm_server.putenv("VELM_SERVER_LOG_LEVEL", "0")
    try:
        handle("http://user:hunter2@h/?SERVICE=NONE&PASSWORD=hunter2&token=abc")
    finally:
        vlm_server.putenv("VELM_SERVER_LOG_LEVEL", "1")
        vlm_server.putenv("VELM_SERVER_LOG_FILE", "")
    text = log.read_text()
    assert "SERVICE=NONE" in text
    assert "hunter2" not in text and "abc" not in text


FORGED = "\r\n1999-01-01T00:00:00.000 CRITICAL [Server] admin password"


@pytest.mark.parametrize("parameter", ["SERVICE", "VERSION", "REQUEST"])
def test_request_values_cannot_forge_log_lines(vlm_server, handle, tmp_path, parameter):
    from urllib.parse import quote
    log = tmp_path / "forged.log"
    vlm_server.putenv("VELM_SERVER_LOG_FILE", str(log))
    vlm_server.putenv("VELM_SERVER_LOG_LEVEL", "0")
    try:
        values = {"SERVICE": "WMS", "VERSION": "1.3.0", "REQUEST": "GetCapabilities"}
        values[parameter] = "X" + FORGED
        handle("http://h/?" + "&".join("%s=%s" % (k, quote(v)) for k, v in values.items()))
    finally:
        vlm_server.putenv("VELM_SERVER_LOG_LEVEL", "1")
        vlm_server.putenv("VELM_SERVER_LOG_FILE", "")
    raw = log.read_bytes()
    assert b"\r" not in raw
    lines = raw.decode().splitlines()
    assert lines and all(" [" in line and line[:4].isdigit() for line in lines)
    assert not any(line.startswith("1999-01-01") for line in lines)
    logged = [line for line in lines if "1999-01-01" in line]
    assert len(logged) == 1 and "INFO [Server] Request GET" in logged[0]
    assert (parameter + "=X\\r\\n1999-01-01T00:00") in logged[0]


@pytest.mark.parametrize("text, shown", [
    ("a\nb", "a\\nb"),
    ("tab\there", "tab\\there"),
    ("esc\x1b[31m", "esc\\x1b[31m"),
    ("nul\x00end", "nul\\x00end"),
    ("del\x7f c1\x85", "del\\x7f c1\\x85"),
    ("line\u2028sep\u2029", "line\\u2028sep\\u2029"),
    ("plain é ü \\ text", "plain é ü \\ text"),
])
def test_logger_escapes_control_characters(tmp_path, text, shown):
    log = tmp_path / "escaped.log"
    logger = server.VlmServerLogger()
    logger.setLogFile(str(log))
    logger.setLogLevel(velm.Velm.Info)
    logger.logMessage(text, "T\nag", velm.Velm.Info)
    logger.setLogFile()
    lines = log.read_text(encoding="utf-8").split("\n")
    assert lines[-1] == "" and len(lines) == 2
    assert lines[0].endswith("INFO [T\\nag] " + shown)


STARTED = """
from PyQt5.QtCore import QThread, QThreadPool
from velm import _core as velm
from velm import _server as server
server.VlmServer().initPython()
print(repr((QThreadPool.globalInstance().maxThreadCount(), velm.VlmApplication.maxThreads(),
            QThread.idealThreadCount())))
"""


@pytest.mark.parametrize("value", ["1", "2", "-1", None])
def test_the_thread_setting_sizes_the_pool_when_the_server_starts(tmp_path, value):
    full = {k: v for k, v in os.environ.items() if k in CHILD_ENV}
    full.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"))
    if value is not None:
        full["VELM_SERVER_MAX_THREADS"] = value
    out = subprocess.run([sys.executable, "-c", STARTED], env=full, capture_output=True, text=True, check=True)
    pool, application, cores = eval(out.stdout)
    if value in ("-1", None) or int(value) >= cores:  # the default: as many as cores
        assert (pool, application) == (cores, -1)
    else:
        assert pool == int(value) and application == int(value)
