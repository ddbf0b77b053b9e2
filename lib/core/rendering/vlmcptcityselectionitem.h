#ifndef VLMCPTCITYSELECTIONITEM_H
#define VLMCPTCITYSELECTIONITEM_H

#include "vlmcptcitycollectionitem.h"

#include <QStringList>

/**
 * A selection of directories and colour ramps of a cpt-city archive, described by an XML file
 * of the archive ("selections/NAME.xml"): a "selection" element with a "name", a
 * "description" and one "item" element per archive path (a directory, or a ramp's scheme).
 */
class VELM_CORE_EXPORT VlmCptCitySelectionItem : public VlmCptCityCollectionItem
{
    Q_OBJECT

  public:
    VlmCptCitySelectionItem( VlmCptCityDataItem *parent, const QString &name, const QString &path );

    QVector<VlmCptCityDataItem *> createChildren() override;
    bool equal( const VlmCptCityDataItem *other ) override;
    QStringList selectionsList() const { return mSelectionsList; }

  protected:
    //! Reads the selection's XML file into the selections list.
    void parseXml();

    QStringList mSelectionsList;
};

#endif // VLMCPTCITYSELECTIONITEM_H
