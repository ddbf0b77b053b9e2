#ifndef VLMMAPLAYER_H
#define VLMMAPLAYER_H

#include "velm_core.h"

#include <QObject>
#include <QString>

/**
 * Base class for all map layer types.
 *
 * This is the part of the class that background tasks rely on: a layer is a QObject
 * that announces its deletion, so that tasks depending on it can be canceled first.
 */
class VELM_CORE_EXPORT VlmMapLayer : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for a layer named \a name.
    explicit VlmMapLayer( const QString &name = QString(), QObject *parent = nullptr );

    //! Emits willBeDeleted() before the layer goes.
    ~VlmMapLayer() override;

    //! Returns the display name of the layer.
    QString name() const { return mName; }

    //! Returns whether the layer is valid and can be used (its data source could be opened).
    bool isValid() const { return mValid; }

  signals:
    //! Emitted in the destructor when the layer is about to be deleted, but it is still
    //! in a perfectly valid state.
    void willBeDeleted();

  protected:
    //! Sets whether the layer is valid.
    void setValid( bool valid ) { mValid = valid; }

  private:
    QString mName;
    bool mValid = false;
};

#endif // VLMMAPLAYER_H
