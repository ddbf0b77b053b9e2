#ifndef VLMATTRIBUTETABLECONFIG_H
#define VLMATTRIBUTETABLECONFIG_H

#include "velm_core.h"
#include "vlmfields.h"

#include <QString>
#include <QVector>

class QDomNode;

/**
 * The configuration of the attribute table of one vector layer: the columns in order of
 * appearance (fields and the action widget column), which are hidden and how wide they are,
 * how the action buttons are shown, and the sort expression and order.
 */
class VELM_CORE_EXPORT VlmAttributeTableConfig
{
  public:
    enum Type
    {
      Field,
      Action
    };

    enum ActionWidgetStyle
    {
      ButtonList,
      DropDown
    };

    struct ColumnConfig
    {
      ColumnConfig() = default;
      bool operator==( const VlmAttributeTableConfig::ColumnConfig &other ) const
      {
        return type == other.type && name == other.name && hidden == other.hidden && width == other.width;
      }

      VlmAttributeTableConfig::Type type = Field;
      QString name;
      bool hidden = false;
      int width = -1;
    };

    VlmAttributeTableConfig() = default;

    QVector<VlmAttributeTableConfig::ColumnConfig> columns() const { return mColumns; }
    bool isEmpty() const { return mColumns.isEmpty(); }
    int mapVisibleColumnToIndex( int visibleColumn ) const;
    void setColumns( const QVector<VlmAttributeTableConfig::ColumnConfig> &columns ) { mColumns = columns; }
    //! Removes configured fields that are not in \a fields and appends the missing ones.
    void update( const VlmFields &fields );
    bool actionWidgetVisible() const;
    void setActionWidgetVisible( bool visible );
    ActionWidgetStyle actionWidgetStyle() const { return mActionWidgetStyle; }
    void setActionWidgetStyle( ActionWidgetStyle actionWidgetStyle ) { mActionWidgetStyle = actionWidgetStyle; }
    void readXml( const QDomNode &node );
    void writeXml( QDomNode &node ) const;
    void setSortExpression( const QString &sortExpression ) { mSortExpression = sortExpression; }
    QString sortExpression() const { return mSortExpression; }
    int columnWidth( int column ) const;
    void setColumnWidth( int column, int width );
    bool columnHidden( int column ) const;
    void setColumnHidden( int column, bool hidden );
    Qt::SortOrder sortOrder() const { return mSortOrder; }
    void setSortOrder( Qt::SortOrder sortOrder ) { mSortOrder = sortOrder; }
    //! True when the columns have the same names, types and order (widths and visibility aside).
    bool hasSameColumns( const VlmAttributeTableConfig &other ) const;
    bool operator!=( const VlmAttributeTableConfig &other ) const;

  private:
    QVector<ColumnConfig> mColumns;
    ActionWidgetStyle mActionWidgetStyle = DropDown;
    QString mSortExpression;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
};

#endif // VLMATTRIBUTETABLECONFIG_H
