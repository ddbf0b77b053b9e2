#include "vlmfieldmodel.h"
#include "vlmvectorlayer.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextutils.h"

VlmFieldModel::VlmFieldModel( QObject *parent )
  : QAbstractItemModel( parent )
{
}

QModelIndex VlmFieldModel::indexFromName( const QString &fieldName )
{
  QString name = fieldName;
  // a quoted field reference names the field too
  if ( name.size() > 1 && name.startsWith( '"' ) && name.endsWith( '"' ) )
    name = name.mid( 1, name.size() - 2 ).replace( QLatin1String( "\"\"" ), QLatin1String( "\"" ) );
  const int offset = mAllowEmpty ? 1 : 0;
  int r = mFields.lookupField( name );
  if ( r >= 0 )
    return index( r + offset, 0 );
  const int e = mExpression.indexOf( fieldName );
  if ( e >= 0 )
    return index( mFields.count() + offset + e, 0 );
  return QModelIndex();
}

bool VlmFieldModel::isField( const QString &expression ) const
{
  if ( mFields.lookupField( expression ) >= 0 )
    return true;
  const VlmExpression exp( expression );
  if ( exp.hasParserError() || !exp.isField() )
    return false;
  const QSet<QString> columns = exp.referencedColumns();
  return columns.size() == 1 && mFields.lookupField( *columns.begin() ) >= 0;
}

void VlmFieldModel::setAllowExpression( bool allowExpression )
{
  if ( allowExpression == mAllowExpression )
    return;
  mAllowExpression = allowExpression;
  if ( !allowExpression && !mExpression.isEmpty() )
  {
    const int start = mFields.count() + ( mAllowEmpty ? 1 : 0 );
    beginRemoveRows( QModelIndex(), start, start + mExpression.count() - 1 );
    mExpression.clear();
    endRemoveRows();
  }
}

void VlmFieldModel::setAllowEmptyFieldName( bool allowEmpty )
{
  if ( allowEmpty == mAllowEmpty )
    return;
  if ( allowEmpty )
  {
    beginInsertRows( QModelIndex(), 0, 0 );
    mAllowEmpty = true;
    endInsertRows();
  }
  else
  {
    beginRemoveRows( QModelIndex(), 0, 0 );
    mAllowEmpty = false;
    endRemoveRows();
  }
}

void VlmFieldModel::setExpression( const QString &expression )
{
  if ( !mAllowExpression )
    return;
  removeExpression();
  if ( expression.isEmpty() || isField( expression ) )
    return;
  const int row = mFields.count() + ( mAllowEmpty ? 1 : 0 );
  beginInsertRows( QModelIndex(), row, row );
  mExpression = QStringList() << expression;
  endInsertRows();
}

void VlmFieldModel::removeExpression()
{
  if ( mExpression.isEmpty() )
    return;
  const int start = mFields.count() + ( mAllowEmpty ? 1 : 0 );
  beginRemoveRows( QModelIndex(), start, start + mExpression.count() - 1 );
  mExpression.clear();
  endRemoveRows();
}

void VlmFieldModel::setLayer( VlmVectorLayer *layer )
{
  if ( mLayer )
  {
    disconnect( mFieldsConnection );
    disconnect( mDestroyedConnection );
  }
  mLayer = layer;
  if ( mLayer )
  {
    mFieldsConnection = connect( mLayer, &VlmVectorLayer::updatedFields, this, &VlmFieldModel::updateModel );
    // the model keeps a plain reference: it lets go of a layer that is deleted under it
    mDestroyedConnection = connect( mLayer, &QObject::destroyed, this, [this] { layerDeleted(); } );
  }
  updateModel();
}

void VlmFieldModel::layerDeleted()
{
  mLayer = nullptr;
  updateModel();
}

void VlmFieldModel::updateModel()
{
  beginResetModel();
  mFields = mLayer ? mLayer->fields() : VlmFields();
  // an expression that became a plain field is shown as that field
  QStringList kept;
  for ( const QString &e : qAsConst( mExpression ) )
  {
    if ( !isField( e ) )
      kept << e;
  }
  mExpression = kept;
  endResetModel();
}

QString VlmFieldModel::fieldToolTip( const VlmField &field )
{
  QString text;
  if ( !field.alias().isEmpty() )
    text = QStringLiteral( "<b>%1</b> (%2)" ).arg( field.alias().toHtmlEscaped(), field.name().toHtmlEscaped() );
  else
    text = QStringLiteral( "<b>%1</b>" ).arg( field.name().toHtmlEscaped() );
  QString type = field.typeName().isEmpty() ? QString::fromLatin1( QVariant::typeToName( field.type() ) ) : field.typeName();
  if ( field.length() > 0 )
    type += field.precision() > 0 ? QStringLiteral( "(%1, %2)" ).arg( field.length() ).arg( field.precision() )
            : QStringLiteral( "(%1)" ).arg( field.length() );
  text += QStringLiteral( "<br><font style='font-family:monospace; white-space: nowrap;'>%1</font>" ).arg( type.toHtmlEscaped() );
  if ( !field.comment().isEmpty() )
    text += QStringLiteral( "<br><em>%1</em>" ).arg( field.comment().toHtmlEscaped() );
  return text;
}

QModelIndex VlmFieldModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( hasIndex( row, column, parent ) )
    return createIndex( row, column, row );
  return QModelIndex();
}

QModelIndex VlmFieldModel::parent( const QModelIndex & ) const
{
  return QModelIndex();
}

int VlmFieldModel::rowCount( const QModelIndex &parent ) const
{
  if ( parent.isValid() )
    return 0;
  return ( mAllowEmpty ? 1 : 0 ) + mFields.count() + mExpression.count();
}

int VlmFieldModel::columnCount( const QModelIndex &parent ) const
{
  return parent.isValid() ? 0 : 1;
}

QVariant VlmFieldModel::data( const QModelIndex &index, int role ) const
{
  if ( !index.isValid() || index.model() != this || index.row() >= rowCount() )
    return QVariant();
  int row = index.row();
  if ( mAllowEmpty )
  {
    if ( row == 0 )
    {
      if ( role == IsEmptyRole )
        return true;
      return QVariant();
    }
    --row;
  }
  const bool isExpression = row >= mFields.count();
  const int exprIdx = row - mFields.count();
  switch ( role )
  {
    case FieldNameRole:
      return isExpression ? QVariant() : QVariant( mFields.at( row ).name() );
    case ExpressionRole:
      return isExpression ? mExpression.at( exprIdx ) : mFields.at( row ).name();
    case FieldIndexRole:
      return isExpression ? QVariant() : QVariant( row );
    case IsExpressionRole:
      return isExpression;
    case IsEmptyRole:
      return false;
    case ExpressionValidityRole:
    {
      if ( !isExpression )
        return true;
      VlmExpressionContext context;
      if ( mLayer )
        context = VlmExpressionContext( VlmExpressionContextUtils::globalProjectLayerScopes( mLayer ) );
      context.setFields( mFields );
      QString error;
      return VlmExpression::checkExpression( mExpression.at( exprIdx ), &context, error );
    }
    case FieldTypeRole:
      return isExpression ? QVariant() : QVariant( static_cast<int>( mFields.at( row ).type() ) );
    case FieldOriginRole:
      return isExpression ? QVariant() : QVariant( static_cast<int>( mFields.fieldOrigin( row ) ) );
    case Qt::DisplayRole:
    case Qt::EditRole:
      return isExpression ? mExpression.at( exprIdx ) : mFields.at( row ).displayName();
    case Qt::ToolTipRole:
      return isExpression ? mExpression.at( exprIdx ) : fieldToolTip( mFields.at( row ) );
    case Qt::DecorationRole:
      return isExpression ? QVariant() : QVariant( mFields.iconForField( row ) );
    default:
      return QVariant();
  }
}
