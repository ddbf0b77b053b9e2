/*
 * Converts between the stored pointer containers and supplies the library's results for the
 * virtual hooks. mPointers and mPointerMap only borrow their objects, which must stay alive while
 * they are used here; mAdopted owns its objects until the destructor deletes them.
 */
#include "vlmconversionprobe.h"

VlmConversionProbe::~VlmConversionProbe()
{
  qDeleteAll( mAdopted );
}

QMultiMap<QString, QString> VlmConversionProbe::multiMap( const QStringList &keysAndValues )
{
  QMultiMap<QString, QString> map;
  // A last key without a value is dropped: (a, 1, b) gives only a to 1.
  for ( int i = 0; i + 1 < keysAndValues.size(); i += 2 )
    map.insert( keysAndValues.at( i ), keysAndValues.at( i + 1 ) );
  return map;
}

QSet<VlmConversionProbeValue *> VlmConversionProbe::pointerSet() const
{
  // Repeated pointers collapse, so the set can be smaller than pointerCount().
  return QSet<VlmConversionProbeValue *>( mPointers.constBegin(), mPointers.constEnd() );
}

void VlmConversionProbe::setPointerHash( const QHash<QString, VlmConversionProbeValue *> &values )
{
  mPointerMap.clear();
  for ( auto it = values.constBegin(); it != values.constEnd(); ++it )
    mPointerMap.insert( it.key(), it.value() );
}

QHash<QString, VlmConversionProbeValue *> VlmConversionProbe::pointerHashCopies() const
{
  // Every value is a new object: the receiver owns it.
  QHash<QString, VlmConversionProbeValue *> hash;
  // A null value keeps its key and stays null.
  for ( auto it = mPointerMap.constBegin(); it != mPointerMap.constEnd(); ++it )
    hash.insert( it.key(), it.value() ? new VlmConversionProbeValue( *it.value() ) : nullptr );
  return hash;
}

QMap<qint64, VlmConversionProbeValue *> VlmConversionProbe::pointerIdMap() const
{
  QMap<qint64, VlmConversionProbeValue *> map;
  for ( int i = 0; i < mPointers.size(); ++i )
    if ( mPointers.at( i ) )
      map.insert( i, mPointers.at( i ) );
  return map;
}

int VlmConversionProbe::pointerValue( int index ) const
{
  if ( index < 0 || index >= mPointers.size() || !mPointers.at( index ) )
    return -1;
  return mPointers.at( index )->value();
}

void VlmConversionProbe::adoptValues( const QVector<VlmConversionProbeValue *> &values )
{
  // A pointer adopted twice is kept once, otherwise the destructor would delete it twice.
  for ( VlmConversionProbeValue *v : values )
    if ( v && !mAdopted.contains( v ) )
      mAdopted.append( v );
}

QList<QColor> VlmConversionProbe::colorsHook() const
{
  return QList<QColor>() << QColor( Qt::red ) << QColor( Qt::blue );
}

QSet<qint64> VlmConversionProbe::idsHook() const
{
  return QSet<qint64>() << 1 << 2;
}
