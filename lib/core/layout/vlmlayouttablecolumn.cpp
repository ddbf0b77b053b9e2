/*
 * Copies a table column's properties to and from XML attributes and into new column objects.
 * writeXml() and readXml() share attribute names, and enums travel as their integer values, so
 * renumbering an enum would change what stored columns mean. A property added to the class needs a
 * line in writeXml(), readXml() and clone() alike.
 */
#include "vlmlayouttablecolumn.h"

VlmLayoutTableColumn::VlmLayoutTableColumn( const QString &heading )
  : mHeading( heading )
{
}

bool VlmLayoutTableColumn::writeXml( QDomElement &columnElem, QDomDocument & ) const
{
  columnElem.setAttribute( QStringLiteral( "heading" ), mHeading );
  columnElem.setAttribute( QStringLiteral( "attribute" ), mAttribute );
  columnElem.setAttribute( QStringLiteral( "sortByRank" ), mSortByRank );
  columnElem.setAttribute( QStringLiteral( "sortOrder" ), static_cast<int>( mSortOrder ) );
  // Seventeen significant digits let a double come back from text unchanged; 0.1 is written as
  // 0.10000000000000001.
  columnElem.setAttribute( QStringLiteral( "width" ), QString::number( mWidth, 'g', 17 ) );
  columnElem.setAttribute( QStringLiteral( "hAlignment" ), static_cast<int>( mHAlignment ) );
  columnElem.setAttribute( QStringLiteral( "vAlignment" ), static_cast<int>( mVAlignment ) );
  return true;
}

bool VlmLayoutTableColumn::readXml( const QDomElement &columnElem )
{
  mHeading = columnElem.attribute( QStringLiteral( "heading" ) );
  mAttribute = columnElem.attribute( QStringLiteral( "attribute" ) );
  // A missing attribute reads as rank 0, which leaves the column unsorted.
  mSortByRank = columnElem.attribute( QStringLiteral( "sortByRank" ), QStringLiteral( "0" ) ).toInt();
  mSortOrder = static_cast<Qt::SortOrder>( columnElem.attribute( QStringLiteral( "sortOrder" ), QStringLiteral( "0" ) ).toInt() );
  mWidth = columnElem.attribute( QStringLiteral( "width" ), QStringLiteral( "0" ) ).toDouble();
  mHAlignment = static_cast<Qt::AlignmentFlag>( columnElem.attribute( QStringLiteral( "hAlignment" ), QString::number( Qt::AlignLeft ) ).toInt() );
  mVAlignment = static_cast<Qt::AlignmentFlag>( columnElem.attribute( QStringLiteral( "vAlignment" ), QString::number( Qt::AlignVCenter ) ).toInt() );
  return true;
}

VlmLayoutTableColumn *VlmLayoutTableColumn::clone()
{
  // QObject cannot be copied, so the fields are carried over singly; the copy has no parent.
  VlmLayoutTableColumn *copy = new VlmLayoutTableColumn( mHeading );
  copy->mAttribute = mAttribute;
  copy->mSortByRank = mSortByRank;
  copy->mSortOrder = mSortOrder;
  copy->mWidth = mWidth;
  copy->mHAlignment = mHAlignment;
  copy->mVAlignment = mVAlignment;
  return copy;
}
