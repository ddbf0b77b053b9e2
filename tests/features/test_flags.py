import pytest

from velm._core import VlmFeatureSink, VlmFieldConstraints

Flags = VlmFeatureSink.Flags
SinkFlags = VlmFeatureSink.SinkFlags
Constraints = VlmFieldConstraints.Constraints


def test_empty_flags():
    f = Flags()
    assert int(f) == 0 and not f and hash(f) == 0
    assert Flags(VlmFeatureSink.FastInsert) == VlmFeatureSink.FastInsert


def test_binary_operators():
    f = Flags(VlmFeatureSink.FastInsert) | 1
    assert isinstance(f, Flags) and int(f) == 3
    assert int(Flags(3) & 2) == 2 and int(Flags(3) ^ 1) == 2
    with pytest.raises(TypeError):
        2 | Flags(1)
    with pytest.raises(TypeError):
        Flags(1) | 'x'


def test_invert_hash():
    f = ~Flags()
    assert int(f) == -1 and hash(f) == 4294967295 and bool(f)


def test_in_place_shares_object():
    f = Flags()
    g = f
    f |= 4
    assert int(g) == 4
    f &= 0
    assert int(g) == 0
    f ^= 6
    assert int(g) == 6


def test_comparisons_between_types():
    assert Flags() != 0 and not (Flags() == 0)
    assert not (Flags(2) == SinkFlags(2))


def test_enumeration_or():
    c = (VlmFieldConstraints.ConstraintNotNull | VlmFieldConstraints.ConstraintUnique
         | VlmFieldConstraints.ConstraintExpression)
    assert isinstance(c, Constraints) and int(c) == 7
    r = VlmFeatureSink.RegeneratePrimaryKey | VlmFeatureSink.RegeneratePrimaryKey
    assert type(r) is int and r == 2
    s = VlmFeatureSink.RegeneratePrimaryKey | SinkFlags()
    assert isinstance(s, SinkFlags) and int(s) == 2
    assert VlmFeatureSink.FastInsert | 8 == 10 and type(VlmFeatureSink.FastInsert | 8) is int


def test_plain_int_refused_where_flags_expected():
    from velm._core import VlmFeature, VlmFeatureStore
    s = VlmFeatureStore()
    assert s.addFeature(VlmFeature(), VlmFeatureSink.FastInsert)
    assert s.addFeature(VlmFeature(), Flags(2))
    with pytest.raises(TypeError):
        s.addFeature(VlmFeature(), 2)


def test_constraints_value():
    c = VlmFieldConstraints()
    c.setConstraint(VlmFieldConstraints.ConstraintUnique)
    assert c.constraintOrigin(VlmFieldConstraints.ConstraintUnique) == VlmFieldConstraints.ConstraintOriginLayer
    assert c.constraintStrength(VlmFieldConstraints.ConstraintUnique) == VlmFieldConstraints.ConstraintStrengthHard
    got = c.constraints()
    got |= VlmFieldConstraints.ConstraintNotNull
    assert int(c.constraints()) == 2
    c.setConstraintStrength(VlmFieldConstraints.ConstraintUnique, VlmFieldConstraints.ConstraintStrengthSoft)
    assert c.constraintStrength(VlmFieldConstraints.ConstraintUnique) == VlmFieldConstraints.ConstraintStrengthSoft
    c.removeConstraint(VlmFieldConstraints.ConstraintUnique)
    assert int(c.constraints()) == 0
    assert c.constraintOrigin(VlmFieldConstraints.ConstraintUnique) == VlmFieldConstraints.ConstraintOriginNotSet
    c.setConstraintExpression('x > 0')
    assert (c.constraintExpression(), c.constraintDescription()) == ('x > 0', '')
    c.setConstraintExpression('x > 1', description='positive')
    assert c.constraintDescription() == 'positive'
    assert VlmFieldConstraints() == VlmFieldConstraints()
    assert c != VlmFieldConstraints()
    assert not (VlmFieldConstraints() == 0) and VlmFieldConstraints() != 0
    p = VlmFieldConstraints()
    p.setConstraint(VlmFieldConstraints.ConstraintNotNull, VlmFieldConstraints.ConstraintOriginProvider)
    p.setConstraintStrength(VlmFieldConstraints.ConstraintNotNull, VlmFieldConstraints.ConstraintStrengthSoft)
    assert p.constraintStrength(VlmFieldConstraints.ConstraintNotNull) == VlmFieldConstraints.ConstraintStrengthHard
    assert VlmFieldConstraints.staticMetaObject.className() == 'VlmFieldConstraints'
