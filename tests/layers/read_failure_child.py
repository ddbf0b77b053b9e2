"""Run by test_read_failures.py in a process of its own (under the fault-injecting library):
opens layer "pts" of the GeoPackage given on the command line, makes one read of it fail after
the layer opened (a lock another program holds, an I/O error, the file cut short), hands the
layer to one consumer and prints one JSON line: the layer's feature count, whether the consumer
answered success, its message and what it produced."""

import ctypes
import json
import os
import subprocess
import sys

from PyQt5.QtCore import QSize
from PyQt5.QtGui import QGuiApplication

from velm import _core as velm

# Holds an exclusive lock with a write in progress on the database until its input closes:
# readers wait for it longer than their busy wait and fail.
LOCKER = r"""
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0)
c.execute("BEGIN EXCLUSIVE")
c.execute("CREATE TABLE holder (x)")
print("locked", flush=True)
sys.stdin.read()
"""


class Capture(velm.VlmProcessingFeedback):
    def __init__(self):
        super().__init__()
        self.errors = []

    def reportError(self, error, fatalError=False):
        self.errors.append(error)


class Copy(velm.VlmProcessingFeatureBasedAlgorithm):
    def name(self):
        return "copy"

    def displayName(self):
        return "Copy"

    def createInstance(self):
        return Copy()

    def outputName(self):
        return "Copied"

    def processFeature(self, feature, context, feedback):
        return [velm.VlmFeature(feature)]


def iterate(layer, out):
    n = 0
    try:
        for _ in layer.getFeatures():
            n += 1
    except velm.VlmException as e:
        return False, str(e), n
    return True, "", n


def writer(layer, out):
    error, message = velm.VlmVectorFileWriter.writeAsVectorFormat(layer, out, "UTF-8", layer.crs(), "GPKG")[:2]
    return error == velm.VlmVectorFileWriter.NoError, message, None


def processing(layer, out):
    context = velm.VlmProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = Capture()
    results, ok = Copy().run({"INPUT": layer.id(), "OUTPUT": out}, context, feedback)
    return ok, "\n".join(feedback.errors), None


def commit(layer, out):
    ok = layer.commitChanges()
    return ok, "\n".join(layer.commitErrors()), None


def render(layer, out):
    settings = velm.VlmMapSettings()
    settings.setLayers([layer])
    settings.setDestinationCrs(layer.crs())
    settings.setExtent(velm.VlmRectangle(-1, -1, 10, 10))
    settings.setOutputSize(QSize(64, 64))
    job = velm.VlmMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    errors = job.errors()
    named = all(e.layerID == layer.id() for e in errors)
    return not errors, "\n".join(e.message for e in errors) if named else "not the layer's: %r" % [e.layerID for e in errors], None


def service(layer, out):
    from velm import _server as server
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples"))
    import server_plugin
    s = server.VlmServer()
    s.initPython()
    iface = s.serverInterface()
    iface.serviceRegistry().registerService(server_plugin.MapService(iface))
    project = velm.VlmProject()
    project.addMapLayer(layer)
    project.setCrs(layer.crs())
    request = server.VlmBufferServerRequest(
        "http://h/?SERVICE=MAP&REQUEST=GetMap&LAYERS=pts&BBOX=-1,-1,10,10&WIDTH=32&HEIGHT=32")
    response = server.VlmBufferServerResponse()
    s.handleRequest(request, response, project)
    body = bytes(response.body())
    return response.statusCode() == 200, body.decode("utf-8", "replace") if not body.startswith(b"\x89PNG") else "", response.statusCode()


CONSUMERS = {"iterate": iterate, "writer": writer, "processing": processing, "commit": commit,
             "render": render, "service": service}


def main(consumer, failure, path, out):
    app = QGuiApplication.instance() or QGuiApplication(sys.argv[:1])
    layer = velm.VlmVectorLayer(path, "pts", "ogr")
    result = {"valid": layer.isValid(), "count": layer.featureCount()}
    if consumer == "commit":
        assert layer.startEditing()
        fid = next(iter(layer.getFeatures())).id()
        assert layer.changeAttributeValue(fid, layer.fields().indexOf("n"), 777)
    locker = None
    if failure == "lock":
        locker = subprocess.Popen([sys.executable, "-c", LOCKER, path], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        assert locker.stdout.readline().strip() == "locked"
    elif failure == "truncated":
        os.truncate(path, os.path.getsize(path) // 2)
    elif failure == "io":
        ctypes.CDLL(None).velm_fault_arm(1)
    try:
        ok, message, produced = CONSUMERS[consumer](layer, out)
    finally:
        if failure == "io":
            ctypes.CDLL(None).velm_fault_arm(0)
        if locker:
            locker.stdin.close()
            locker.wait()
    result.update(ok=ok, message=message, produced=produced)
    print(json.dumps(result))


if __name__ == "__main__":
    main(*sys.argv[1:5])
