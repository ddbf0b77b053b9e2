"""Providers and the registry: loading Python algorithms, lookups by id, new instances,
ordering, refusals that leave ownership with Python, removal."""

import gc

import pytest
from PyQt5 import sip
from velm._core import VlmProcessingFeatureBasedAlgorithm, VlmProcessingProvider, VlmProcessingRegistry

from procutil import BufferAlgorithm, FeatureBuffer, Provider


class Minimal(VlmProcessingProvider):
    def id(self):
        return "minimal"

    def name(self):
        return "Minimal"

    def loadAlgorithms(self):
        self.loaded = True
        self.addAlgorithm(BufferAlgorithm())


def test_provider_loads_its_algorithms_through_the_registry(registry, provider):
    gc.collect()
    ids = sorted(a.id() for a in provider.algorithms())
    assert ids == [provider.id() + ":buffer", provider.id() + ":fbuffer"]
    alg = registry.algorithmById(provider.id() + ":fbuffer")
    assert isinstance(alg, FeatureBuffer) and alg.provider() is provider
    assert [d.name() for d in alg.parameterDefinitions()] == ["INPUT", "DISTANCE", "OUTPUT"]
    assert registry.providerById(provider.id()) is provider
    assert registry.algorithmById("nope:buffer") is None


def test_create_algorithm_by_id_gives_new_python_owned_instances(registry, provider):
    a = registry.createAlgorithmById(provider.id() + ":buffer")
    b = registry.createAlgorithmById(provider.id() + ":buffer", {})
    assert isinstance(a, BufferAlgorithm) and a is not b
    assert sip.ispyowned(a) and sip.ispyowned(b)
    assert a.id() == provider.id() + ":buffer"
    assert registry.createAlgorithmById("missing:alg") is None


def test_minimal_provider_defaults():
    p = Minimal()
    assert p.load() is True and p.loaded
    assert p.isActive() and p.canBeActivated()
    assert p.longName() == "Minimal"
    assert p.defaultVectorFileExtension() == p.defaultVectorFileExtension(hasGeometry=True) == "gpkg"
    assert p.defaultVectorFileExtension(False) == "csv"
    assert p.algorithm("buffer").name() == "buffer" and p.algorithm("other") is None


def test_providers_are_listed_by_id_and_duplicates_stay_with_python():
    registry = VlmProcessingRegistry()
    added = []
    registry.providerAdded.connect(added.append)
    for pid in ("zeta", "alpha", "mid"):
        assert registry.addProvider(Provider(pid))
    assert [p.id() for p in registry.providers()] == ["alpha", "mid", "zeta"]
    assert added == ["zeta", "alpha", "mid"]

    dup = Provider("mid")
    assert not registry.addProvider(dup)
    assert sip.ispyowned(dup) and dup.id() == "mid"

    removed = []
    registry.providerRemoved.connect(removed.append)
    assert registry.removeProvider("mid")
    assert registry.removeProvider(registry.providerById("alpha"))
    assert not registry.removeProvider("alpha")
    assert removed == ["mid", "alpha"]
    assert [p.id() for p in registry.providers()] == ["zeta"]


def test_refused_algorithm_stays_with_python():
    class Twice(VlmProcessingProvider):
        def id(self):
            return "twice"

        def name(self):
            return "Twice"

        def loadAlgorithms(self):
            self.first = BufferAlgorithm()
            self.second = BufferAlgorithm()
            self.results = (self.addAlgorithm(self.first), self.addAlgorithm(self.second))

    p = Twice()
    assert p.load()
    assert p.results == (True, False)
    assert not sip.ispyowned(p.first) and sip.ispyowned(p.second)
    assert p.second.displayName() == "Buffer"


def test_python_provider_survives_without_python_references(registry):
    registry.addProvider(Provider("kept"))
    gc.collect()
    try:
        alg = registry.createAlgorithmById("kept:fbuffer")
        assert isinstance(alg, VlmProcessingFeatureBasedAlgorithm) and alg.outputName() == "Buffered"
    finally:
        registry.removeProvider("kept")


def test_missing_id_is_abstract_and_the_library_sees_an_empty_id(excepthook):
    class NoId(VlmProcessingProvider):
        def name(self):
            return "no id"

        def loadAlgorithms(self):
            pass

    p = NoId()
    with pytest.raises(TypeError):
        VlmProcessingProvider.id(p)
    registry = VlmProcessingRegistry()
    assert not registry.addProvider(p)
    assert sip.ispyowned(p)
