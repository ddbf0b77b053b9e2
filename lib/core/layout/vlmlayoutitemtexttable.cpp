/*
 * Feeds a layout table with rows of text that the item keeps itself. The setters change the rows
 * and then call refreshAttributes(). getTableContents() hands the rows out fitted to the current
 * columns, and the XML methods store them as nested rows, row and cell elements. The stored rows
 * keep their own lengths, so showing fewer columns loses no text.
 */
#include "vlmlayoutitemtexttable.h"
#include "vlmapplication.h"
#include "vlmlayoutitemregistry.h"

VlmLayoutItemTextTable::VlmLayoutItemTextTable( VlmLayout *layout )
  : VlmLayoutTable( layout )
{
}

VlmLayoutItemTextTable *VlmLayoutItemTextTable::create( VlmLayout *layout )
{
  return new VlmLayoutItemTextTable( layout );
}

int VlmLayoutItemTextTable::type() const
{
  return VlmLayoutItemRegistry::LayoutTextTable;
}

QIcon VlmLayoutItemTextTable::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItemTable.svg" ) );
}

QString VlmLayoutItemTextTable::displayName() const
{
  return tr( "<Text table frame>" );
}

void VlmLayoutItemTextTable::addRow( const QStringList &row )
{
  mRowText << row;
  refreshAttributes();
}

void VlmLayoutItemTextTable::setContents( const QVector<QStringList> &contents )
{
  mRowText = contents;
  refreshAttributes();
}

bool VlmLayoutItemTextTable::getTableContents( VlmLayoutTableContents &contents )
{
  contents.clear();
  // The column count decides the width of the result, not the rows. With no columns, a stored row
  // still gives one empty row.
  const int columnCount = columns().size();
  for ( const QStringList &row : qAsConst( mRowText ) )
  {
    VlmLayoutTableRow values;
    values.reserve( columnCount );
    // Short rows are padded and long ones cut. With 3 columns, a row of 2 cells gives its 2 texts
    // and a null string, and a row of 5 cells gives its first 3.
    for ( int c = 0; c < columnCount; ++c )
      values << ( c < row.size() ? QVariant( row.at( c ) ) : QVariant( QString() ) );
    contents << values;
  }
  return true;
}

bool VlmLayoutItemTextTable::writePropertiesToElement( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( !VlmLayoutTable::writePropertiesToElement( elem, doc, context ) )
    return false;
  QDomElement rowsElem = doc.createElement( QStringLiteral( "rows" ) );
  for ( const QStringList &row : mRowText )
  {
    QDomElement rowElem = doc.createElement( QStringLiteral( "row" ) );
    for ( const QString &cell : row )
    {
      // An empty text still gets its cell element, because a cell's position is its column when
      // the rows are read back.
      QDomElement cellElem = doc.createElement( QStringLiteral( "cell" ) );
      cellElem.appendChild( doc.createTextNode( cell ) );
      rowElem.appendChild( cellElem );
    }
    rowsElem.appendChild( rowElem );
  }
  elem.appendChild( rowsElem );
  return true;
}

bool VlmLayoutItemTextTable::readPropertiesFromElement( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  if ( !VlmLayoutTable::readPropertiesFromElement( itemElem, doc, context ) )
    return false;
  // The old rows go only after the base class has read its part, so a failure there leaves them as
  // they were. Without a rows element the loop finds nothing and the table ends up empty.
  mRowText.clear();
  const QDomElement rowsElem = itemElem.firstChildElement( QStringLiteral( "rows" ) );
  for ( QDomElement rowElem = rowsElem.firstChildElement( QStringLiteral( "row" ) ); !rowElem.isNull(); rowElem = rowElem.nextSiblingElement( QStringLiteral( "row" ) ) )
  {
    QStringList row;
    for ( QDomElement cellElem = rowElem.firstChildElement( QStringLiteral( "cell" ) ); !cellElem.isNull(); cellElem = cellElem.nextSiblingElement( QStringLiteral( "cell" ) ) )
      row << cellElem.text();
    mRowText << row;
  }
  refreshAttributes();
  return true;
}
