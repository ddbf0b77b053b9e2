#ifndef VLMLEGENDRENDERER_H
#define VLMLEGENDRENDERER_H

#include "velm_core.h"
#include "vlmlegendsettings.h"
#include "vlmlegendstyle.h"

#include <QList>
#include <QPointer>
#include <QSizeF>

class QPainter;
class VlmLayerTreeGroup;
class VlmLayerTreeLayer;
class VlmLayerTreeModel;
class VlmLayerTreeModelLegendNode;
class VlmLayerTreeNode;

/**
 * Lays out and draws a whole legend: the content of a layer tree model (groups, layers and their
 * legend nodes) in columns below a title, with the appearance of the legend settings.
 *
 * All spacing and sizes are in millimetres.
 */
class VELM_CORE_EXPORT VlmLegendRenderer
{
  public:
    //! A renderer of \a legendModel, which it does not own; the settings are copied.
    VlmLegendRenderer( VlmLayerTreeModel *legendModel, const VlmLegendSettings &settings );

    //! The size the legend needs.
    QSizeF minimumSize();

    //! Sets the preferred size; a null size draws the legend at its minimum size.
    void setLegendSize( QSizeF s ) { mLegendSize = s; }
    QSizeF legendSize() const { return mLegendSize; }

    //! Draws the legend with \a painter, which must be scaled so that its units are millimetres.
    void drawLegend( QPainter *painter );

    //! The legend component style of \a node of \a model.
    static VlmLegendStyle::Style nodeLegendStyle( VlmLayerTreeNode *node, VlmLayerTreeModel *model );
    //! Sets the legend component style of \a node; Undefined restores the default.
    static void setNodeLegendStyle( VlmLayerTreeNode *node, VlmLegendStyle::Style style );

  private:
    //! One laid-out entry: a group or layer title, or a legend node.
    struct Item
    {
      VlmLayerTreeNode *node = nullptr;
      VlmLayerTreeModelLegendNode *legendNode = nullptr;
      VlmLegendStyle::Style style = VlmLegendStyle::Undefined;
      QSizeF size;
      //! Height including the top margin of its style.
      double fullHeight = 0;
      double symbolWidth = 0;
      //! Index of the layer or group run it belongs to; items of one run stay together unless split.
      int run = 0;
      int column = 0;
      //! The item starts a column.
      bool columnStart = false;
    };

    void collectItems( VlmLayerTreeGroup *group, QList<Item> &items, int &run );
    //! The title of a group or layer node: the model's text for it (a legend's own title of the node).
    QString nodeTitle( VlmLayerTreeNode *node ) const;
    QSizeF titleSize() const;
    QSizeF textItemSize( const QString &text, VlmLegendStyle::Style style ) const;
    //! Lays the items out; returns the size of the whole legend.
    QSizeF layout( QList<Item> &items, QList<double> &columnWidths, QList<double> &columnSymbolWidths );
    void drawTitle( QPainter *painter, double width );
    double drawItem( QPainter *painter, const Item &item, double x, double y, double columnWidth, double symbolWidth );

    QPointer<VlmLayerTreeModel> mLegendModel;
    VlmLegendSettings mSettings;
    QSizeF mLegendSize;
};

#endif // VLMLEGENDRENDERER_H
