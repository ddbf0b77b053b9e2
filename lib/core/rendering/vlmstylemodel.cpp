/*
 * Presents the symbols and colour ramps of a style as a flat two-column table. Two sorted name
 * lists, symbols then ramps, define the rows; tags, types and objects are asked of the style by
 * name when data() is called, and only preview icons are cached. Edits go through setData() to the
 * style, whose signals come back to rebuild(), so a row number holds only until the next reset.
 */
#include "vlmstylemodel.h"

#include "vlmcolorramp.h"
#include "vlmsymbol.h"
#include "vlmsymbollayerutils.h"

VlmStyleModel::VlmStyleModel( VlmStyle *style, QObject *parent )
  : QAbstractItemModel( parent )
  , mStyle( style )
{
  // The signals differ in their arguments, but a slot without parameters can take them all, so one
  // loop connects them to a full reset. When destroyed() arrives the QPointer is already null, and
  // rebuild() empties the model.
  if ( style )
  {
    const char *signalsOfChange[] =
    {
      SIGNAL( symbolSaved( QString, VlmSymbol * ) ), SIGNAL( symbolRemoved( QString ) ), SIGNAL( symbolRenamed( QString, QString ) ),
      SIGNAL( symbolChanged( QString ) ), SIGNAL( rampAdded( QString ) ), SIGNAL( rampRemoved( QString ) ),
      SIGNAL( rampRenamed( QString, QString ) ), SIGNAL( rampChanged( QString ) ),
      SIGNAL( entityTagsChanged( VlmStyle::StyleEntity, QString, QStringList ) ), SIGNAL( destroyed() ),
    };
    for ( const char *signal : signalsOfChange )
      connect( style, signal, this, SLOT( rebuild() ) );
  }
  mSymbolNames = style ? style->symbolNames() : QStringList();
  mRampNames = style ? style->colorRampNames() : QStringList();
  mSymbolNames.sort( Qt::CaseInsensitive );
  mRampNames.sort( Qt::CaseInsensitive );
}

// The begin and end calls must enclose the changes to the lists, because views and proxies drop
// their indexes on a reset. Icons go too: a changed symbol keeps its name, which is the cache key.
void VlmStyleModel::rebuild()
{
  beginResetModel();
  mSymbolIconCache.clear();
  mColorRampIconCache.clear();
  mSymbolNames = mStyle ? mStyle->symbolNames() : QStringList();
  mRampNames = mStyle ? mStyle->colorRampNames() : QStringList();
  mSymbolNames.sort( Qt::CaseInsensitive );
  mRampNames.sort( Qt::CaseInsensitive );
  endResetModel();
}

// Expects a row already checked against rowCount(), since a row past the end also counts as a
// ramp.
VlmStyle::StyleEntity VlmStyleModel::entityAt( int row ) const
{
  return row < mSymbolNames.size() ? VlmStyle::SymbolEntity : VlmStyle::ColorrampEntity;
}

QString VlmStyleModel::nameAt( int row ) const
{
  if ( row < 0 )
    return QString();
  if ( row < mSymbolNames.size() )
    return mSymbolNames.at( row );
  // The row becomes an offset into the ramps: with 3 symbols and 2 ramps, row 4 gives ramp 1 and
  // row 5 an empty name.
  row -= mSymbolNames.size();
  return row < mRampNames.size() ? mRampNames.at( row ) : QString();
}

QVariant VlmStyleModel::data( const QModelIndex &index, int role ) const
{
  if ( !index.isValid() || !mStyle || index.row() >= rowCount() )
    return QVariant();
  const VlmStyle::StyleEntity entity = entityAt( index.row() );
  const QString name = nameAt( index.row() );

  switch ( role )
  {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::EditRole:
      if ( index.column() == Name )
        return name;
      return mStyle->tagsOfSymbol( entity, name ).join( QStringLiteral( ", " ) );

    case Qt::DecorationRole:
    {
      if ( index.column() != Name )
        return QVariant();
      // Symbols and ramps have separate caches because one of each may share a name.
      QHash<QString, QIcon> &cache = entity == VlmStyle::SymbolEntity ? mSymbolIconCache : mColorRampIconCache;
      auto it = cache.constFind( name );
      if ( it != cache.constEnd() )
        return it.value();
      QList<QSize> sizes { QSize( 24, 24 ) };
      sizes << mAdditionalSizes;
      QIcon icon;
      if ( entity == VlmStyle::SymbolEntity )
      {
        if ( const VlmSymbol *symbol = mStyle->symbolRef( name ) )
        {
          // The preview is drawn from a temporary copy, leaving the style's own symbol alone. The
          // last argument grows with the width: 2 for 24, 8 for 96.
          std::unique_ptr<VlmSymbol> copy( symbol->clone() );
          for ( const QSize &size : sizes )
            icon.addPixmap( VlmSymbolLayerUtils::symbolPreviewPixmap( copy.get(), size, size.width() / 12 ) );
        }
      }
      else if ( const VlmColorRamp *ramp = mStyle->colorRampRef( name ) )
      {
        std::unique_ptr<VlmColorRamp> copy( ramp->clone() );
        for ( const QSize &size : sizes )
          icon.addPixmap( VlmSymbolLayerUtils::colorRampPreviewPixmap( copy.get(), size, size.width() / 12 ) );
      }
      // When the style has no object of this name, the empty icon is cached as well.
      cache.insert( name, icon );
      return icon;
    }

    case TypeRole:
      return static_cast<int>( entity );

    case TagRole:
      return mStyle->tagsOfSymbol( entity, name );

    case SymbolTypeRole:
      if ( entity != VlmStyle::SymbolEntity )
        return QVariant();
      if ( const VlmSymbol *symbol = mStyle->symbolRef( name ) )
        return static_cast<int>( symbol->type() );
      return QVariant();

    default:
      return QVariant();
  }
}

// An empty or unchanged name is refused before the style is asked; otherwise the result is the
// style's own answer to the rename.
bool VlmStyleModel::setData( const QModelIndex &index, const QVariant &value, int role )
{
  if ( !index.isValid() || !mStyle || index.column() != Name || role != Qt::EditRole || index.row() >= rowCount() )
    return false;
  const QString newName = value.toString();
  const QString name = nameAt( index.row() );
  if ( newName.isEmpty() || newName == name )
    return false;
  // A rename reorders the rows: the style's signal resets the model.
  return entityAt( index.row() ) == VlmStyle::SymbolEntity ? mStyle->renameSymbol( name, newName ) : mStyle->renameColorRamp( name, newName );
}

Qt::ItemFlags VlmStyleModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
    return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  if ( index.column() == Name )
    f |= Qt::ItemIsEditable;
  return f;
}

QVariant VlmStyleModel::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( role != Qt::DisplayRole || orientation != Qt::Horizontal )
    return QVariant();
  switch ( section )
  {
    case Name:
      return tr( "Name" );
    case Tags:
      return tr( "Tags" );
    default:
      return QVariant();
  }
}

QModelIndex VlmStyleModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( !hasIndex( row, column, parent ) )
    return QModelIndex();
  return createIndex( row, column );
}

QModelIndex VlmStyleModel::parent( const QModelIndex & ) const
{
  return QModelIndex();
}

int VlmStyleModel::rowCount( const QModelIndex &parent ) const
{
  if ( parent.isValid() )
    return 0;
  return mSymbolNames.size() + mRampNames.size();
}

int VlmStyleModel::columnCount( const QModelIndex &parent ) const
{
  return parent.isValid() ? 0 : 2;
}

void VlmStyleModel::addDesiredIconSize( QSize size )
{
  // Duplicates, negative sizes and sides above 1024 are ignored; 1024 itself is accepted. Cached
  // icons lack the new size, so both caches are cleared and icons are drawn again on request.
  if ( mAdditionalSizes.contains( size ) || !size.isValid() || size.width() > 1024 || size.height() > 1024 )
    return;
  mAdditionalSizes << size;
  mSymbolIconCache.clear();
  mColorRampIconCache.clear();
}
