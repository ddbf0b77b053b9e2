#ifndef VLMMAPLAYERSTYLE_H
#define VLMMAPLAYERSTYLE_H

#include "velm_core.h"

#include <QDomElement>
#include <QString>

class VlmMapLayer;

/**
 * One stored style of a layer: the XML text of a style document (the format of style
 * files). The empty text is an invalid style.
 */
class VELM_CORE_EXPORT VlmMapLayerStyle
{
  public:
    //! An invalid style.
    VlmMapLayerStyle() = default;

    //! A style with the XML text \a xmlData.
    explicit VlmMapLayerStyle( const QString &xmlData )
      : mXmlData( xmlData )
    {}

    //! Whether something is stored.
    bool isValid() const { return !mXmlData.isEmpty(); }

    //! Removes the stored data; the style becomes invalid.
    void clear() { mXmlData.clear(); }

    //! The stored XML text.
    QString xmlData() const { return mXmlData; }

    //! Stores the active style of \a layer (nothing for a null layer, which clears the style).
    void readFromLayer( VlmMapLayer *layer );

    //! Applies the stored style to \a layer; false when it is invalid or could not be applied.
    bool writeToLayer( VlmMapLayer *layer ) const;

    //! Reads the style from the first child element of \a styleElement.
    void readXml( const QDomElement &styleElement );

    //! Writes the style as a child element of \a styleElement.
    void writeXml( QDomElement &styleElement ) const;

  private:
    QString mXmlData;
};

#endif // VLMMAPLAYERSTYLE_H
