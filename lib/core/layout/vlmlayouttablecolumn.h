#ifndef VLMLAYOUTTABLECOLUMN_H
#define VLMLAYOUTTABLECOLUMN_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QObject>

/**
 * Stores properties of a column for a layout table: heading, the attribute or expression of
 * its values, alignment, sorting and width.
 */
class VELM_CORE_EXPORT VlmLayoutTableColumn : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for VlmLayoutTableColumn, with the \a heading of its header cell.
    VlmLayoutTableColumn( const QString &heading = QString() );

    bool writeXml( QDomElement &columnElem, QDomDocument &doc ) const;
    bool readXml( const QDomElement &columnElem );

    //! The column's width in mm; 0 for a width calculated from the content.
    double width() const { return mWidth; }
    void setWidth( const double width ) { mWidth = width; }

    QString heading() const { return mHeading; }
    void setHeading( const QString &heading ) { mHeading = heading; }

    Qt::AlignmentFlag hAlignment() const { return mHAlignment; }
    void setHAlignment( Qt::AlignmentFlag alignment ) { mHAlignment = alignment; }
    Qt::AlignmentFlag vAlignment() const { return mVAlignment; }
    void setVAlignment( Qt::AlignmentFlag alignment ) { mVAlignment = alignment; }

    //! The attribute name or expression of the column's values (attribute tables).
    QString attribute() const { return mAttribute; }
    void setAttribute( const QString &attribute ) { mAttribute = attribute; }

    Qt::SortOrder sortOrder() const { return mSortOrder; }
    void setSortOrder( Qt::SortOrder order ) { mSortOrder = order; }

    //! Above 0: the column is sorted, a lower rank first; 0 or below: not sorted.
    int sortByRank() const { return mSortByRank; }
    void setSortByRank( int rank ) { mSortByRank = rank; }

    //! A new column with the same properties; the caller owns it.
    VlmLayoutTableColumn *clone();

  private:
    QString mHeading;
    QString mAttribute;
    int mSortByRank = 0;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
    double mWidth = 0.0;
    Qt::AlignmentFlag mHAlignment = Qt::AlignLeft;
    Qt::AlignmentFlag mVAlignment = Qt::AlignVCenter;
};

#endif // VLMLAYOUTTABLECOLUMN_H
