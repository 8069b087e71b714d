#pragma once

// Gives a class one process-wide instance that others reach through
// instance(). The instance is the object built last; instance() never builds
// one, so it is null until then.
template <typename T>
class SingletonEx
{
public:
    static T* instance() { return pInstance; }

protected:
    SingletonEx() { pInstance = static_cast<T*>(this); }
    virtual ~SingletonEx()
    {
        if (pInstance == static_cast<T*>(this))
            pInstance = nullptr;
    }

    SingletonEx(const SingletonEx&) = delete;
    SingletonEx& operator=(const SingletonEx&) = delete;

private:
    static inline T* pInstance = nullptr;
};
