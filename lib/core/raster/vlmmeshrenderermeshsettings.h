#ifndef VLMMESHRENDERERMESHSETTINGS_H
#define VLMMESHRENDERERMESHSETTINGS_H

#include "velm_core.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>

/**
 * How the frame of a mesh (native or triangulated) is drawn: whether, with which line width
 * (millimetres) and colour. The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshRendererMeshSettings
{
  public:
    bool isEnabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }
    double lineWidth() const { return mLineWidth; }
    void setLineWidth( double lineWidth ) { mLineWidth = lineWidth; }
    QColor color() const { return mColor; }
    void setColor( const QColor &color ) { mColor = color; }

    //! A new "mesh-settings" element with the settings.
    QDomElement writeXml( QDomDocument &doc ) const;
    void readXml( const QDomElement &elem );

  private:
    bool mEnabled = false;
    double mLineWidth = 0.26;
    QColor mColor = Qt::black;
};

#endif // VLMMESHRENDERERMESHSETTINGS_H
