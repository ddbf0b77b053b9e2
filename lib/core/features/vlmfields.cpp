#include "vlmfields.h"

VlmFields::VlmFields() : d( new VlmFieldsPrivate ) {}
VlmFields::VlmFields( const VlmFields &other ) = default;
VlmFields &VlmFields::operator=( const VlmFields &other ) = default;
VlmFields::~VlmFields() = default;

bool VlmFields::append( const VlmField &field, FieldOrigin origin, int originIndex )
{
  if ( indexFromName( field.name() ) >= 0 )
    return false;
  d->fields.append( Field{ field, origin, originIndex } );
  d->nameToIndex.insert( field.name(), d->fields.count() - 1 );
  return true;
}

bool VlmFields::appendExpressionField( const VlmField &field, int originIndex )
{
  return append( field, OriginExpression, originIndex );
}

void VlmFields::remove( int fieldIdx )
{
  if ( !exists( fieldIdx ) )
    return;
  d->fields.remove( fieldIdx );
  d->nameToIndex.clear();
  for ( int i = 0; i < d->fields.count(); ++i )
    d->nameToIndex.insert( d->fields.at( i ).field.name(), i );
}

void VlmFields::extend( const VlmFields &other )
{
  for ( const Field &f : other.d->fields )
    append( f.field, f.origin, f.originIndex );
}

void VlmFields::clear()
{
  d->fields.clear();
  d->nameToIndex.clear();
}

bool VlmFields::isEmpty() const { return d->fields.isEmpty(); }
int VlmFields::count() const { return d->fields.count(); }

VlmField VlmFields::at( int i ) const
{
  return exists( i ) ? d->fields.at( i ).field : VlmField();
}

VlmField VlmFields::field( const QString &name ) const
{
  return at( indexFromName( name ) );
}

VlmFields::FieldOrigin VlmFields::fieldOrigin( int fieldIdx ) const
{
  return exists( fieldIdx ) ? d->fields.at( fieldIdx ).origin : OriginUnknown;
}

int VlmFields::fieldOriginIndex( int fieldIdx ) const
{
  return exists( fieldIdx ) ? d->fields.at( fieldIdx ).originIndex : -1;
}

int VlmFields::indexFromName( const QString &fieldName ) const
{
  const int idx = d->nameToIndex.value( fieldName, -1 );
  if ( idx >= 0 && idx < d->fields.count() && d->fields.at( idx ).field.name() == fieldName )
    return idx;
  // a field renamed through writable item access is not in the lookup under its new name
  for ( int i = 0; i < d->fields.count(); ++i )
    if ( d->fields.at( i ).field.name() == fieldName )
      return i;
  return -1;
}

int VlmFields::lookupField( const QString &fieldName ) const
{
  const int exact = indexFromName( fieldName );
  if ( exact >= 0 )
    return exact;
  for ( int i = 0; i < d->fields.count(); ++i )
    if ( d->fields.at( i ).field.name().compare( fieldName, Qt::CaseInsensitive ) == 0 )
      return i;
  for ( int i = 0; i < d->fields.count(); ++i )
  {
    const QString alias = d->fields.at( i ).field.alias();
    if ( !alias.isEmpty() && alias.compare( fieldName, Qt::CaseInsensitive ) == 0 )
      return i;
  }
  return -1;
}

QStringList VlmFields::names() const
{
  QStringList result;
  result.reserve( d->fields.count() );
  for ( const Field &f : d->fields )
    result << f.field.name();
  return result;
}

QList<int> VlmFields::allAttributesList() const
{
  QList<int> result;
  for ( int i = 0; i < d->fields.count(); ++i )
    result << i;
  return result;
}

QList<VlmField> VlmFields::toList() const
{
  QList<VlmField> result;
  for ( const Field &f : d->fields )
    result << f.field;
  return result;
}

VlmField &VlmFields::operator[]( int i )
{
  // a field replaced in place may change its name: indexFromName checks the lookup's answer
  return d->fields[i].field;
}

const VlmField &VlmFields::operator[]( int i ) const
{
  return d->fields.at( i ).field;
}

bool VlmFields::operator==( const VlmFields &other ) const
{
  return d == other.d || d->fields == other.d->fields;
}
