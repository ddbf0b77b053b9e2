#ifndef VLMANIMATEDICON_H
#define VLMANIMATEDICON_H

#include "velm_core.h"

#include <QIcon>
#include <QObject>
#include <QString>

class QMovie;

/**
 * Plays an animation file (an animated GIF, for example) and hands out the current frame as
 * an icon. The animation runs while receivers are connected through connectFrameChanged().
 */
class VELM_CORE_EXPORT VlmAnimatedIcon : public QObject
{
    Q_OBJECT

  public:
    VlmAnimatedIcon( const QString &iconPath = QString(), QObject *parent = nullptr );

    QString iconPath() const;
    void setIconPath( const QString &iconPath );

    //! Returns the icon of the current frame.
    QIcon icon() const;

    /**
     * Connects \a receiver's \a method (as Qt's SLOT() macro writes it) to the frame changes
     * and makes sure the animation runs.
     */
    bool connectFrameChanged( const QObject *receiver, const char *method );

    //! Undoes a connection made by connectFrameChanged().
    bool disconnectFrameChanged( const QObject *receiver, const char *method );

    int width() const;
    int height() const;

  signals:
    //! Emitted when the icon's frame changed.
    void frameChanged();

  private slots:
    void onFrameChanged();

  private:
    QMovie *mMovie = nullptr;
    QIcon mIcon;
};

#endif // VLMANIMATEDICON_H
