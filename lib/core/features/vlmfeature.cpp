#include "vlmfeature.h"

namespace
{
  // The data of every new feature with id 0, shared until one of them changes (each change
  // detaches), so that a new feature that is then filled by assignment, as iterators fill
  // theirs, allocates nothing. It holds a reference of its own and is never deleted.
  VlmFeaturePrivate *emptyFeatureData()
  {
    static VlmFeaturePrivate *const shared = []
    {
      VlmFeaturePrivate *data = new VlmFeaturePrivate( 0 );
      data->ref.ref();
      return data;
    }();
    return shared;
  }
} // namespace

VlmFeature::VlmFeature( VlmFeatureId id ) : d( id == 0 ? emptyFeatureData() : new VlmFeaturePrivate( id ) ) {}

VlmFeature::VlmFeature( const VlmFields &fields, VlmFeatureId id ) : d( new VlmFeaturePrivate( id ) )
{
  d->fields = fields;
  d->attributes = VlmAttributes( fields.count() );
}

VlmFeature::VlmFeature( const VlmFeature &rhs ) = default;
VlmFeature &VlmFeature::operator=( const VlmFeature &rhs ) = default;
VlmFeature::~VlmFeature() = default;

void VlmFeature::setId( VlmFeatureId id )
{
  if ( d->fid != id )
    d->fid = id;
}

void VlmFeature::setAttributes( const VlmAttributes &attrs )
{
  d->attributes = attrs;
  d->valid = true;
}

bool VlmFeature::setAttribute( int field, const QVariant &attr )
{
  if ( field < 0 || field >= d->attributes.size() )
    return false;
  d->attributes[field] = attr;
  d->valid = true;
  return true;
}

bool VlmFeature::setAttribute( const QString &name, const QVariant &value )
{
  return setAttribute( fieldNameIndex( name ), value );
}

void VlmFeature::initAttributes( int fieldCount )
{
  d->attributes = VlmAttributes( qMax( 0, fieldCount ) );
}

void VlmFeature::deleteAttribute( int field )
{
  if ( field < 0 || field >= d->attributes.size() )
    return;
  d->attributes.remove( field );
  if ( field < d->fields.count() )
    d->fields.remove( field );
}

bool VlmFeature::deleteAttribute( const QString &name )
{
  const int idx = fieldNameIndex( name );
  if ( idx < 0 )
    return false;
  deleteAttribute( idx );
  return true;
}

QVariant VlmFeature::attribute( int fieldIdx ) const
{
  if ( fieldIdx < 0 || fieldIdx >= d->attributes.size() )
    return QVariant();
  return d->attributes.at( fieldIdx );
}

QVariant VlmFeature::attribute( const QString &name ) const
{
  return attribute( fieldNameIndex( name ) );
}

void VlmFeature::setFields( const VlmFields &fields, bool initAttributes )
{
  d->fields = fields;
  if ( initAttributes )
    d->attributes = VlmAttributes( fields.count() );
}

void VlmFeature::setGeometry( const VlmGeometry &geometry )
{
  d->geometry = geometry;
  d->valid = true;
}

void VlmFeature::setGeometry( std::unique_ptr<VlmAbstractGeometry> geometry )
{
  d->geometry = VlmGeometry( geometry.release() );
  d->valid = true;
}

void VlmFeature::clearGeometry()
{
  // a feature without geometry stays shared with its copies
  if ( !d.constData()->geometry.isNull() )
    d->geometry = VlmGeometry();
}

void VlmFeature::setValid( bool validity )
{
  if ( d.constData()->valid != validity )
    d->valid = validity;
}
