#include "vlmfieldproxymodel.h"
#include "vlmfieldmodel.h"
#include "vlmvectorlayer.h"

VlmFieldProxyModel::VlmFieldProxyModel( QObject *parent )
  : QSortFilterProxyModel( parent )
  , mFilters( AllTypes )
  , mModel( new VlmFieldModel( this ) )
{
  setSourceModel( mModel );
  sort( 0 );
}

VlmFieldProxyModel *VlmFieldProxyModel::setFilters( VlmFieldProxyModel::Filters filters )
{
  mFilters = filters;
  invalidateFilter();
  return this;
}

bool VlmFieldProxyModel::isReadOnly( const QModelIndex &index ) const
{
  const QVariant originVariant = sourceModel()->data( index, VlmFieldModel::FieldOriginRole );
  if ( originVariant.isNull() )
    return false; // expressions and the empty choice
  switch ( static_cast<VlmFields::FieldOrigin>( originVariant.toInt() ) )
  {
    case VlmFields::OriginUnknown:
    case VlmFields::OriginExpression:
    case VlmFields::OriginJoin:
      // these values cannot be edited through the layer
      return true;
    case VlmFields::OriginEdit:
    case VlmFields::OriginProvider:
      break;
  }
  return false;
}

bool VlmFieldProxyModel::filterAcceptsRow( int source_row, const QModelIndex &source_parent ) const
{
  const QModelIndex index = sourceModel()->index( source_row, 0, source_parent );
  if ( ( mFilters & HideReadOnly ) && isReadOnly( index ) )
    return false;
  if ( ( mFilters & AllTypes ) == AllTypes )
    return true;
  const QVariant typeVar = sourceModel()->data( index, VlmFieldModel::FieldTypeRole );
  if ( typeVar.isNull() )
    return true; // expressions and the empty choice are always shown
  bool ok = false;
  const QVariant::Type type = static_cast<QVariant::Type>( typeVar.toInt( &ok ) );
  if ( !ok )
    return true;
  return ( mFilters.testFlag( String ) && type == QVariant::String )
         || ( mFilters.testFlag( LongLong ) && type == QVariant::LongLong )
         || ( mFilters.testFlag( Int ) && ( type == QVariant::Int || type == QVariant::UInt ) )
         || ( mFilters.testFlag( Double ) && type == QVariant::Double )
         || ( mFilters.testFlag( Date ) && ( type == QVariant::Date || type == QVariant::DateTime ) )
         || ( mFilters.testFlag( Time ) && type == QVariant::Time );
}

bool VlmFieldProxyModel::lessThan( const QModelIndex &left, const QModelIndex &right ) const
{
  // the empty choice first
  if ( sourceModel()->data( left, VlmFieldModel::IsEmptyRole ).toBool() )
    return true;
  if ( sourceModel()->data( right, VlmFieldModel::IsEmptyRole ).toBool() )
    return false;
  // fields in the order of the layer, expressions after them, by their text
  const QVariant leftId = sourceModel()->data( left, VlmFieldModel::FieldIndexRole );
  const QVariant rightId = sourceModel()->data( right, VlmFieldModel::FieldIndexRole );
  if ( !leftId.isNull() && !rightId.isNull() )
    return leftId.toInt() < rightId.toInt();
  if ( leftId.isNull() != rightId.isNull() )
    return !leftId.isNull();
  return QString::localeAwareCompare( sourceModel()->data( left, Qt::DisplayRole ).toString(),
                                      sourceModel()->data( right, Qt::DisplayRole ).toString() ) < 0;
}
