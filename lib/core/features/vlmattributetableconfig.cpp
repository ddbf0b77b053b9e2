/*
 * Holds the column layout of an attribute table and converts it to and from XML. Column numbers
 * are positions in the full list, hidden columns included; a position counted on screen must first
 * go through mapVisibleColumnToIndex(). After loading, update() brings the list into line with the
 * layer's current fields while keeping the order and settings of the columns that remain.
 */
#include "vlmattributetableconfig.h"

#include <QDomDocument>
#include <QDomElement>

// Counts only the columns that aren't hidden. With a, b (hidden) and c, visible column 1 gives
// index 2, and visible column 2 gives -1 because only two are shown. A negative argument also
// gives -1.
int VlmAttributeTableConfig::mapVisibleColumnToIndex( int visibleColumn ) const
{
  int visible = 0;
  for ( int i = 0; i < mColumns.size(); ++i )
  {
    if ( mColumns.at( i ).hidden )
      continue;
    if ( visible == visibleColumn )
      return i;
    ++visible;
  }
  return -1;
}

// Columns a, x, b updated with fields a, b, c become a, b, c and a hidden action column. Surviving
// columns keep their width and visibility, and new ones go to the end.
void VlmAttributeTableConfig::update( const VlmFields &fields )
{
  QStringList columns;
  bool containsActionColumn = false;
  // Runs backwards because remove() shifts the later columns, which have already been visited. The
  // names are thus collected in reverse, which doesn't matter as they serve only for contains().
  for ( int i = mColumns.count() - 1; i >= 0; --i )
  {
    const ColumnConfig &column = mColumns.at( i );
    if ( column.type == Field )
    {
      if ( fields.indexOf( column.name ) == -1 )
        mColumns.remove( i );
      else
        columns.append( column.name );
    }
    else if ( column.type == Action )
      containsActionColumn = true;
  }
  for ( int i = 0; i < fields.count(); ++i )
  {
    const VlmField field = fields.at( i );
    if ( !columns.contains( field.name() ) )
    {
      ColumnConfig newColumn;
      newColumn.hidden = false;
      newColumn.type = Field;
      newColumn.name = field.name();
      mColumns.append( newColumn );
    }
  }
  if ( !containsActionColumn )
  {
    ColumnConfig actionConfig;
    actionConfig.type = Action;
    // An action column added here starts hidden, so updating an older configuration doesn't
    // suddenly show the widget.
    actionConfig.hidden = true;
    mColumns.append( actionConfig );
  }
}

bool VlmAttributeTableConfig::actionWidgetVisible() const
{
  for ( const ColumnConfig &columnConfig : mColumns )
  {
    if ( columnConfig.type == Action && !columnConfig.hidden )
      return true;
  }
  return false;
}

void VlmAttributeTableConfig::setActionWidgetVisible( bool visible )
{
  bool found = false;
  for ( ColumnConfig &columnConfig : mColumns )
  {
    if ( columnConfig.type == Action )
    {
      columnConfig.hidden = !visible;
      found = true;
    }
  }
  // Hiding a column that doesn't exist needs no entry, as actionWidgetVisible() already returns
  // false without one. The appended column is visible because hidden defaults to false.
  if ( !found && visible )
  {
    ColumnConfig actionConfig;
    actionConfig.type = Action;
    mColumns.append( actionConfig );
  }
}

// The value -1 is returned for an index out of range and is also the default width of a column, so
// it doesn't tell the two cases apart.
int VlmAttributeTableConfig::columnWidth( int column ) const
{
  return column >= 0 && column < mColumns.size() ? mColumns.at( column ).width : -1;
}

void VlmAttributeTableConfig::setColumnWidth( int column, int width )
{
  if ( column >= 0 && column < mColumns.size() )
    mColumns[column].width = width;
}

// An index out of range counts as not hidden, and the setter ignores it.
bool VlmAttributeTableConfig::columnHidden( int column ) const
{
  return column >= 0 && column < mColumns.size() && mColumns.at( column ).hidden;
}

void VlmAttributeTableConfig::setColumnHidden( int column, bool hidden )
{
  if ( column >= 0 && column < mColumns.size() )
    mColumns[column].hidden = hidden;
}

bool VlmAttributeTableConfig::hasSameColumns( const VlmAttributeTableConfig &other ) const
{
  if ( columns().size() != other.columns().size() )
    return false;
  for ( int i = 0; i < columns().size(); i++ )
  {
    if ( columns().at( i ).name != other.columns().at( i ).name || columns().at( i ).type != other.columns().at( i ).type )
      return false;
  }
  return true;
}

// Stricter than hasSameColumns(): a changed width or visibility, the sort settings or the action
// widget style also make two configurations differ.
bool VlmAttributeTableConfig::operator!=( const VlmAttributeTableConfig &other ) const
{
  return mSortExpression != other.mSortExpression || mColumns != other.mColumns
         || mActionWidgetStyle != other.mActionWidgetStyle || mSortOrder != other.mSortOrder;
}

void VlmAttributeTableConfig::readXml( const QDomNode &node )
{
  // Cleared before the lookup, so a node without a configuration leaves no columns, while the
  // widget style and sort settings keep their earlier values.
  mColumns.clear();
  const QDomNode configNode = node.namedItem( QStringLiteral( "attributetableconfig" ) );
  if ( configNode.isNull() )
    return;
  const QDomElement configElement = configNode.toElement();
  const QDomNode columnsNode = configNode.toElement().namedItem( QStringLiteral( "columns" ) );
  const QDomNodeList columns = columnsNode.childNodes();
  for ( int i = 0; i < columns.size(); ++i )
  {
    const QDomElement columnElement = columns.at( i ).toElement();
    ColumnConfig column;
    // Any other type, or none, is read as a field column.
    if ( columnElement.attribute( QStringLiteral( "type" ) ) == QLatin1String( "actions" ) )
      column.type = Action;
    else
    {
      column.type = Field;
      column.name = columnElement.attribute( QStringLiteral( "name" ) );
    }
    column.hidden = columnElement.attribute( QStringLiteral( "hidden" ) ) == QLatin1String( "1" );
    // A missing width becomes -1, the default. Parsing as a double accepts fractions, and the
    // assignment to int cuts them off: "120.5" gives 120.
    column.width = columnElement.attribute( QStringLiteral( "width" ), QStringLiteral( "-1" ) ).toDouble();
    mColumns.append( column );
  }
  mActionWidgetStyle = configElement.attribute( QStringLiteral( "actionWidgetStyle" ) ) == QLatin1String( "buttonList" ) ? ButtonList : DropDown;
  mSortExpression = configElement.attribute( QStringLiteral( "sortExpression" ) );
  // A missing or non-numeric value converts to 0, which is Qt::AscendingOrder.
  mSortOrder = static_cast<Qt::SortOrder>( configElement.attribute( QStringLiteral( "sortOrder" ) ).toInt() );
}

void VlmAttributeTableConfig::writeXml( QDomNode &node ) const
{
  // New elements must be created by the document that owns the node, so without one nothing is
  // written.
  if ( node.isNull() || node.ownerDocument().isNull() )
    return;
  QDomDocument doc( node.ownerDocument() );
  QDomElement configElement = doc.createElement( QStringLiteral( "attributetableconfig" ) );
  configElement.setAttribute( QStringLiteral( "actionWidgetStyle" ), mActionWidgetStyle == ButtonList ? QStringLiteral( "buttonList" ) : QStringLiteral( "dropDown" ) );
  configElement.setAttribute( QStringLiteral( "sortExpression" ), mSortExpression );
  configElement.setAttribute( QStringLiteral( "sortOrder" ), static_cast<int>( mSortOrder ) );
  QDomElement columnsElement = doc.createElement( QStringLiteral( "columns" ) );
  for ( const ColumnConfig &column : mColumns )
  {
    QDomElement columnElement = doc.createElement( QStringLiteral( "column" ) );
    if ( column.type == Action )
      columnElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "actions" ) );
    else
    {
      columnElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "field" ) );
      columnElement.setAttribute( QStringLiteral( "name" ), column.name );
    }
    // The bool is written as 1 or 0, and readXml() takes only "1" as hidden.
    columnElement.setAttribute( QStringLiteral( "hidden" ), column.hidden );
    columnElement.setAttribute( QStringLiteral( "width" ), QString::number( column.width ) );
    columnsElement.appendChild( columnElement );
  }
  configElement.appendChild( columnsElement );
  node.appendChild( configElement );
}
